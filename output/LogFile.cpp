#include "output/LogFile.h"

#include "output/ReportTime.h"
#include "platform/Shell.h"

#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char* const kLogError = "Log Error";
const char* const kDocumentStart = "{\\rtf1 \\par }";

bool WriteAllAt(int fd, const char* data, size_t size, off_t position)
{
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, data, size, position);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        position += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\r' || c == '\n' || c == '\t' || c == '\0';
}

QString ClearCauseText(int error)
{
    switch (error) {
    case ENOENT: return QStringLiteral("The file could not be located.");
    case ENOTDIR:
    case ENAMETOOLONG: return QStringLiteral("All or part of the path is invalid.");
    case EACCES:
    case EPERM:
    case EROFS: return QStringLiteral("The file could not be accessed.");
    case EBADF: return QStringLiteral("There was an attempt to use an invalid file handle.");
    case ESPIPE:
    case EINVAL: return QStringLiteral("There was an error trying to set the file pointer.");
    case EIO: return QStringLiteral("An unspecified error occurred.");
    default: return QStringLiteral("Error Message - %1.").arg(error);
    }
}

// Another Korvex may log to the same file: each check of the end, read-back and
// write is one step against it. The lock goes with the open file, so it also holds
// between two opens in one process.
class FileLock {
public:
    explicit FileLock(int fd) : m_fd(fd)
    {
        while (::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ~FileLock()
    {
        const int saved = errno;
        ::flock(m_fd, LOCK_UN);
        errno = saved;
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    int m_fd;
};

} // namespace

// A fragment closes the group before it with its last brace and no earlier one. One
// that does not (from a fault anywhere up the line) is mended so that the log stays
// one document: early closing braces become literal, open groups are closed.
QByteArray LogFile::MendFragment(const QByteArray& fragment)
{
    // Every row passes here: written through a pointer into room for the worst case
    // (each byte an escaped brace, then the closing ones), not appended byte by byte.
    const char* in = fragment.constData();
    const qsizetype size = fragment.size();
    QByteArray out(2 * size + 2, Qt::Uninitialized);
    char* o = out.data();
    int depth = 0;
    bool closed = false;
    for (qsizetype i = 0; i < size; ++i) {
        const char c = in[i];
        if (c == '\\') {
            if (i + 1 == size)
                break;   // a lone backslash would swallow the closing brace
            *o++ = c;
            *o++ = in[++i];
            continue;
        }
        if (c == '{') {
            ++depth;
        } else if (c == '}') {
            if (depth == 0) {
                if (i + 1 == size) {
                    *o++ = c;
                    closed = true;
                    break;
                }
                *o++ = '\\';
                *o++ = '}';
                continue;
            }
            --depth;
        }
        *o++ = c;
    }
    out.truncate(o - out.constData());
    if (!closed) {
        out += QByteArray(depth, '}');
        out += '}';
    }
    return out;
}

LogFile::LogFile() = default;

LogFile::~LogFile()
{
    Close();
}

void LogFile::setFileName(const QString& name)
{
    // The same name again (an import, a reload of the options) keeps the file open.
    if (name == m_fileName)
        return;
    m_fileName = name;
    Close();
}

qint64 LogFile::size() const
{
    if (m_fd < 0)
        return -1;
    struct stat st {};
    if (fstat(m_fd, &st) != 0)
        return -1;
    return st.st_size;
}

void LogFile::ShowError(const QString& text)
{
    if (m_errorSink)
        m_errorSink(QString::fromLatin1(kLogError), text);
}

bool LogFile::IsReservedLogName(bool showMessage)
{
    static const char* const kReserved[] = {".sys", ".dll", ".bat", ".reg", ".com",
                                            ".exe", ".inf", ".cat", ".bin", ".ini"};
    if (m_fileName.size() < 4)
        return false;
    const QStringView tail = QStringView(m_fileName).right(4);
    for (const char* ext : kReserved) {
        if (tail == QLatin1String(ext, 4)) {
            if (showMessage && m_errorSink)
                m_errorSink(QStringLiteral("Log Error - Reserved System File Extension"),
                            QStringLiteral("The Log file name cannot end with '") + tail.toString() +
                                QStringLiteral("'.\nPlease choose another extension for the file name."));
            return true;
        }
    }
    return false;
}

bool LogFile::Open()
{
    if (m_fd >= 0)
        return true;
    if (m_fileName.isEmpty())
        return false;
    const QByteArray path = QFile::encodeName(m_fileName);
    m_fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (m_fd < 0) {
        m_openFailure = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    struct stat st {};
    if (fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        // A device or a pipe is no log.
        m_openFailure = QStringLiteral("Not a regular file");
        ::close(m_fd);
        m_fd = -1;
        return false;
    }
    return true;
}

// The message names the file and the system's reason: the user can mend either.
void LogFile::ShowOpenFailure()
{
    ShowError(QStringLiteral("Could not open the log file.\n") + QFileInfo(m_fileName).absoluteFilePath() +
              QStringLiteral(": ") + m_openFailure);
}

void LogFile::Close()
{
    m_knownSize = -1;
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

// Writes at the end of the document. With replaceFinalBrace the final "}" (and any
// blanks after it) gives way to the new bytes; a file that does not end in a brace
// is not ours to cut, so the bytes are appended instead and nothing is lost. An
// empty file gets whenEmpty, or else the document's start before the bytes.
bool LogFile::WriteAtEnd(const QByteArray& bytes, bool replaceFinalBrace, const QByteArray& whenEmpty)
{
    if (m_fd < 0)
        return false;
    const FileLock lock(m_fd);
    struct stat st {};
    if (fstat(m_fd, &st) != 0)
        return Failed();
    off_t position = st.st_size;
    if (replaceFinalBrace && st.st_size > 0) {
        if (st.st_size == m_knownSize && m_knownBrace >= 0) {
            // Nobody has changed the file since our last write: its brace is where we put it.
            position = m_knownBrace;
        } else {
            char tail[64];
            const off_t start = st.st_size > off_t(sizeof tail) ? st.st_size - off_t(sizeof tail) : 0;
            const ssize_t n = ::pread(m_fd, tail, size_t(st.st_size - start), start);
            if (n > 0) {
                ssize_t i = n - 1;
                while (i >= 0 && IsBlank(tail[i]))
                    --i;
                if (i >= 0 && tail[i] == '}')
                    position = start + i;
            }
        }
    }
    m_knownSize = -1;
    QByteArray started;
    const QByteArray* out = &bytes;
    if (st.st_size == 0 && !whenEmpty.isEmpty()) {
        out = &whenEmpty;
    } else if (replaceFinalBrace && st.st_size == 0) {
        // The bytes replace the final brace of the document's start.
        started = QByteArray(kDocumentStart).chopped(1) + bytes;
        out = &started;
    }
    if (!WriteAllAt(m_fd, out->constData(), size_t(out->size()), position)) {
        const int error = errno;
        // Leave a whole document behind even when the disk is full.
        if (::ftruncate(m_fd, position) == 0 && replaceFinalBrace && position < st.st_size)
            (void)!::pwrite(m_fd, "}", 1, position);
        errno = error;
        return Failed();
    }
    const off_t end = position + out->size();
    if (end < st.st_size && ::ftruncate(m_fd, end) != 0)
        return Failed();
    m_knownSize = end;
    qsizetype i = out->size() - 1;
    while (i >= 0 && IsBlank(out->at(i)))
        --i;
    m_knownBrace = i >= 0 && out->at(i) == '}' ? position + i : -1;
    return true;
}

bool LogFile::Failed()
{
    m_writeError = errno != 0 ? errno : EIO;
    return false;
}

// A log deleted or replaced under its name while open would take every later row
// with it, unseen: the name counts, so the open file follows it.
bool LogFile::AtItsName() const
{
    struct stat atName {};
    struct stat open {};
    return m_fd >= 0 && ::stat(QFile::encodeName(m_fileName).constData(), &atName) == 0
        && fstat(m_fd, &open) == 0 && atName.st_dev == open.st_dev && atName.st_ino == open.st_ino;
}

bool LogFile::StillAtItsName()
{
    if (AtItsName())
        return true;
    Close();
    return false;
}

QString LogFile::StampText()
{
    return QStringLiteral(" \\par {") + ReportTimeText() + QStringLiteral("} \\par }");
}

void LogFile::WriteLogStamp()
{
    if (m_fd < 0 || (!StillAtItsName() && !Open()))
        return;
    WriteAtEnd(StampText().toLocal8Bit(), true);
}

void LogFile::OpenLogAtStartup(bool logCheck)
{
    m_loggingOn = logCheck;
    if (IsReservedLogName(false)) {
        m_loggingOn = false;
        return;
    }
    if (m_fd >= 0 || !Open())
        return;
    WriteAtEnd(QByteArray(" \\par }"), true, QByteArray(kDocumentStart));
    WriteLogStamp();
}

void LogFile::ToggleLogging()
{
    m_loggingOn = !m_loggingOn;
    if (IsReservedLogName(true)) {
        m_loggingOn = false;
        return;
    }
    if (!m_loggingOn)
        return;
    if (m_fd < 0) {
        if (m_fileName.isEmpty()) {
            m_loggingOn = false;
            if (m_missingName)
                m_missingName();
            return;
        }
        if (!Open()) {
            m_loggingOn = false;
            ShowOpenFailure();
            return;
        }
    }
    WriteLogStamp();
}

void LogFile::ClearLog()
{
    if (m_fd < 0)
        return;
    m_knownSize = -1;
    const FileLock lock(m_fd);
    if (::ftruncate(m_fd, 0) != 0)
        ShowError(QStringLiteral("Could not clear the log. ") + ClearCauseText(errno));
}

void LogFile::ShowLog()
{
    if (IsReservedLogName(true))
        return;
    const int result = ShellOpenDocument(m_fileName);
    if (result > 32)
        return;
    QString text;
    switch (result) {
    case 2: text = QStringLiteral("Could not open the log file. The log file could not be found."); break;
    case 3: text = QStringLiteral("Could not open the log file. The path to the file could not be found."); break;
    case 5: text = QStringLiteral("Could not open the log file. The operating system denied access to the specified file."); break;
    case 8: text = QStringLiteral("Could not open the log file. There was not enough memory to complete the operation."); break;
    case 26: text = QStringLiteral("Could not open the log file. A sharing violation occurred."); break;
    case 27: text = QStringLiteral("Could not open the log file. The file name association is incomplete or invalid."); break;
    case 31: text = QStringLiteral("Could not open the log file. There is no application associated with the given file name extension."); break;
    default: text = QStringLiteral("Could not open the log file. Error code %1.").arg(unsigned(result)); break;
    }
    ShowError(text);
}

void LogFile::AppendFragment(const QString& fragment)
{
    if (!m_loggingOn)
        return;
    if (m_fileName.isEmpty()) {
        m_loggingOn = false;
        return;
    }
    if (IsReservedLogName(true)) {
        m_loggingOn = false;
        return;
    }
    const bool checked = m_nameChecked && m_batchDepth > 0;
    if ((m_fd < 0 || (!checked && !StillAtItsName())) && !Open()) {
        m_loggingOn = false;
        ShowOpenFailure();
        return;
    }
    m_nameChecked = m_batchDepth > 0;
    if (!WriteAtEnd(MendFragment(fragment.toLocal8Bit()), true)) {
        m_loggingOn = false;
        ShowError(QStringLiteral("Could not write to the log file. ") + ClearCauseText(m_writeError) + u'\n'
                  + QFileInfo(m_fileName).absoluteFilePath() + QStringLiteral(": ")
                  + QString::fromLocal8Bit(std::strerror(m_writeError)));
    }
}

void LogFile::PurgeAtLimit(int purgeLimitMb)
{
    if (m_fd >= 0 && StillAtItsName() && double(size()) > double(purgeLimitMb) * 1000000.0)
        ClearLog();
}

std::optional<qint64> LogFile::OpenSize() const
{
    if (m_fd < 0 || !AtItsName())
        return std::nullopt;
    return size();
}

QString LogFile::SizeText(double bytes)
{
    if (bytes < 100000.0)
        return QString::asprintf("Log Size: %.0f Bytes", bytes);
    return QString::asprintf("Log Size: %.2f Mb", bytes / 1000000.0);
}

QString LogFile::BrowseStartName(const QString& boxText, const QString& homeDirectory)
{
    QString home = homeDirectory;
    if (!home.isEmpty() && !home.endsWith('/'))
        home += '/';
    if (boxText.isEmpty())
        return home + QStringLiteral("KVXLog.rtf");
    if (!boxText.contains('/'))
        return home + QFileInfo(boxText).completeBaseName();
    return boxText;
}
