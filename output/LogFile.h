#pragma once
// The RTF log: every fragment the Results sink writes is also appended here while
// logging is on. The file is one RTF document after every single write: it starts
// as "{\rtf1 \par }" and each fragment replaces the final brace and brings its own.

#include <QString>
#include <algorithm>
#include <functional>
#include <optional>

class LogFile {
public:
    // Shows a "Log Error"-style message (error image).
    using ErrorSink = std::function<void(const QString& caption, const QString& text)>;
    // Logging was asked for with no file name: the window shows the Log pane and
    // tells the user at the file box.
    using MissingNameHandler = std::function<void()>;

    LogFile();
    ~LogFile();
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    void setErrorSink(ErrorSink sink) { m_errorSink = std::move(sink); }
    void setMissingNameHandler(MissingNameHandler handler) { m_missingName = std::move(handler); }

    bool loggingOn() const { return m_loggingOn; }
    QString fileName() const { return m_fileName; }
    // The file box changed: the name follows it, and an open file is closed when the
    // name is another.
    void setFileName(const QString& name);
    bool isOpen() const { return m_fd >= 0; }
    // Length of the open file, -1 when closed.
    qint64 size() const;

    bool IsReservedLogName(bool showMessage);
    void OpenLogAtStartup(bool logCheck);
    void WriteLogStamp();
    void ToggleLogging();
    void ClearLog();
    void ShowLog();
    // The sink's copy of a fragment; does nothing while logging is off.
    void AppendFragment(const QString& fragment);
    // Fragments appended between these check the file's name once, before the first
    // of them is written. Batches may nest; each begin and end checks anew.
    void BeginBatch()
    {
        ++m_batchDepth;
        m_nameChecked = false;
    }
    void EndBatch()
    {
        m_batchDepth = std::max(0, m_batchDepth - 1);
        m_nameChecked = false;
    }
    void Close();

    // Empties the file once it has grown past the purge limit.
    void PurgeAtLimit(int purgeLimitMb);
    // The size of the open log, none when it is closed or its file is not at its name.
    std::optional<qint64> OpenSize() const;
    // The log-size pane's text for a size in bytes.
    static QString SizeText(double bytes);

    // Starting name of the browse dialog for the file box's text.
    static QString BrowseStartName(const QString& boxText, const QString& homeDirectory);
    // " \par {<local time>} \par }", the time as ReportTimeText writes it
    static QString StampText();
    // The fragment as written: one that would end the document early or leave a
    // group open is mended.
    static QByteArray MendFragment(const QByteArray& fragment);

private:
    bool Open();
    bool WriteAtEnd(const QByteArray& bytes, bool replaceFinalBrace, const QByteArray& whenEmpty = {});
    bool Failed();
    bool AtItsName() const;
    bool StillAtItsName();
    void ShowError(const QString& text);
    void ShowOpenFailure();

    ErrorSink m_errorSink;
    MissingNameHandler m_missingName;
    bool m_loggingOn = false;
    QString m_fileName;
    int m_fd = -1;
    // Why the last open failed, as the system says it.
    QString m_openFailure;
    // errno of the last failed write.
    int m_writeError = 0;
    // The file's size and final brace after our last write; -1 when not known.
    qint64 m_knownSize = -1;
    qint64 m_knownBrace = -1;
    int m_batchDepth = 0;
    bool m_nameChecked = false;   // in this batch, and the file was at its name
};
