/*
 * Turns a number into its fixed UTF-16 text by binary search in a constant array, and hands out
 * one further fixed text, the contact address, through a function of its own. Both paths end the
 * same way: a QString is laid over the characters of the literal, so a lookup allocates no text
 * buffer. The search is right only while the array stays ordered by number, which the compiler
 * checks at build time. The array and the address are constants built at compile time, so there is
 * no mutable state and no set-up call, and the functions can be used even during static
 * initialisation.
 */
#include "resources/StringTable.h"

#include <algorithm>
#include <iterator>
#include <string_view>

namespace {

// One row of the table: the number callers ask for and a view of its literal. Both members are
// plain constant-expression types, which is what lets the whole array be constexpr and be examined
// by the static_assert below. A member that allocates, such as a QString, would move the building
// of the table to run time and break that check.
struct Entry {
    // The search key, not an index: gaps are normal, as between 104 and 125, so a row can be added
    // without renumbering the others. The values must agree with the StringId enumerators in the
    // header. Nothing compares the two lists at build time: an enumerator without a row still
    // compiles, and LoadString then gives an empty string for it. Change or remove a number in
    // both places together.
    int id;
    // A pointer and a length into a string literal, which lives as long as the program; the row
    // owns nothing. The view must not be pointed at a temporary or a local buffer, because
    // LoadString passes the pointer on to its callers. The u prefix of the literals gives 16-bit
    // units, the form QString stores, so no conversion is needed. In a raw literal the text ends
    // at the first closing parenthesis followed by a double quote, so a text holding that pair
    // needs a custom delimiter.
    std::u16string_view text;
};

// Sorted by number. The templates are printf formats for FormatText; their RTF is
// verbatim, so raw literals keep every backslash as written.
constexpr Entry kTable[] = {
    {101, uR"(https://www.ostrel-software.example)"},
    {103, uR"(OLE initialization failed.  Make sure that the OLE libraries are the correct version.)"},
    {104, uR"(Windows sockets initialization failed.)"},
    {125, uR"(Customize...)"},
    {550, uR"(Toolkit)"},
    {551, uR"(SeqScan)"},
    {552, uR"(Hosts)"},
    {553, uR"(Log)"},
    {601, uR"(Ping/TraceRoute Options)"},
    {602, uR"(SeqScan Options)"},
    {603, uR"(Other Options)"},
    {604, uR"(ListScan Options)"},
    {605, uR"(ISPinger Options)"},
    {606, uR"(Log Options)"},
    {700, uR"(Profile Manager)"},
    {800, uR"(Results)"},
    {1102, uR"(Korvex cannot send ICMP echo requests on this system.  Allow ICMP datagram sockets for your group (sysctl net.ipv4.ping_group_range) or give Korvex the capability cap_net_raw.)"},
    {2000, uR"(Korvex 2.0 Copyright (c) Ostrel Software. All rights reserved.\line https://www.ostrel-software.example   {\field{\*\fldinst{HYPERLINK mailto:korvex@ostrel-software.example }}{\fldrslt{\cf1\ul korvex@ostrel-software.example}}} \par })"},
    {3000, uR"(Unable to locate required API functions.  Make sure one of the files IPHLPAPI.DLL or ICMP.DLL is installed.)"},
    {4000, uR"(%s  Local Host Name:  %s   Local IP Address:  %s)"},
    {5001, uR"(\trowd \clbrdrl\brdrw10\brdrs \clbrdrt\brdrw10\brdrs \clbrdrb\brdrw10\brdrs\cellx1000 \clbrdrt\brdrw10\brdrs \clbrdrb\brdrw10\brdrs\cellx3000 \clbrdrt\brdrw10\brdrs \clbrdrb\brdrw10\brdrs\cellx4000 \clbrdrt\brdrw10\brdrs \clbrdrb\brdrw10\brdrs\cellx5000 \clbrdrt\brdrw10\brdrs \clbrdrr\brdrw10\brdrs\clbrdrb\brdrw10\brdrs\cellx7000 \pard\intbl  %u \cell \pard\intbl %s  \cell \pard\intbl  %u \cell \pard\intbl  %u \cell \pard\intbl  %u \cell \row \pard })"},
    {5002, uR"({\colortbl;\red0\green0\blue255;}\trowd \clbrdrl\brdrw10\brdrs\clbrdrt\brdrw10\brdrs \clbrdrb\brdrw10\brdrs\clbrdrr\brdrw10\brdrs\cellx7000 \pard\intbl {Returned Data:  \cf1 %s}\cell \row \pard })"},
    {5003, uR"({%u of %u packets returned successfully : %.1f%s PACKET LOSS} \par })"},
    {5004, uR"({Round Trip Time (in milliseconds) Maximum/ Minimum/Average: %d/%d/%d}\par })"},
    {5005, uR"({\colortbl;\red160\green160\blue160;}\trowd \clcbpat1\clbrdrt\brdrw15\brdrs \clbrdrl\brdrw15\brdrs \clbrdrb\brdrw15\brdrs \clbrdrr\brdrw15\brdrs\cellx1000 \clcbpat1\clbrdrt\brdrw15\brdrs \clbrdrl\brdrw15\brdrs \clbrdrb\brdrw15\brdrs \clbrdrr\brdrw15\brdrs\cellx3000 \clcbpat1\clbrdrt\brdrw15\brdrs \clbrdrl\brdrw15\brdrs \clbrdrb\brdrw15\brdrs \clbrdrr\brdrw15\brdrs\cellx4000 \pard\intbl {\b  Hops}\cell \pard\intbl {\b  IP Address \b0}\cell \pard\intbl {\b  RTT(ms)}\cell  \row \pard })"},
    {5006, uR"({\colortbl;\red160\green160\blue160;}\trowd \clcbpat1\clbrdrt\brdrw15\brdrs \clbrdrl\brdrw15\brdrs \clbrdrb\brdrw15\brdrs \clbrdrr\brdrw15\brdrs\cellx1000 \clcbpat1\clbrdrt\brdrw15\brdrs \clbrdrl\brdrw15\brdrs \clbrdrb\brdrw15\brdrs \clbrdrr\brdrw15\brdrs\cellx3000 \clcbpat1\clbrdrt\brdrw15\brdrs \clbrdrl\brdrw15\brdrs \clbrdrb\brdrw15\brdrs \clbrdrr\brdrw15\brdrs\cellx4000 \clcbpat1\clbrdrt\brdrw15\brdrs \clbrdrl\brdrw15\brdrs \clbrdrb\brdrw15\brdrs \clbrdrr\brdrw15\brdrs\cellx9000 \pard\intbl {\b  Hops} \cell \pard\intbl {\b  IP Address\b0} \cell \pard\intbl {\b  RTT(ms)} \cell \pard\intbl {\b  DNS Name} \cell \row \pard })"},
    {5007, uR"({\colortbl;\red160\green160\blue160;\red255\green0\blue0;}\trowd \clbrdrl\brdrw10\brdrs \clbrdrt\brdrw10\brdrs \clbrdrb\brdrw10\brdrs \cellx1000\clbrdrt\brdrw10\brdrs \clbrdrb\brdrw10\brdrs \cellx3000 \clbrdrt\brdrw10\brdrs \clbrdrb\brdrw10\brdrs \cellx4000 \clbrdrt\brdrw10\brdrs \clbrdrr\brdrw10\brdrs\clbrdrb\brdrw10\brdrs \cellx9000 \pard\intbl { %u}\cell { %s}\cell { %u}\cell {\cf1  %s}\cell \row \pard })"},
    {5008, uR"(\trowd \clbrdrl\brdrw10\brdrs \clbrdrt\brdrw10\brdrs \clbrdrb\brdrw10\brdrs \cellx1000\clbrdrt\brdrw10\brdrs \clbrdrb\brdrw10\brdrs \cellx3000 \clbrdrt\brdrw10\brdrs \clbrdrb\brdrw10\brdrs \cellx4000 \clcbpat2\clbrdrt\brdrw10\brdrs \clbrdrr\brdrw10\brdrs\clbrdrb\brdrw10\brdrs \cellx9000 \pard\intbl { %u}\cell { %s}\cell { %u}\cell { %s}\cell \row \pard })"},
    {5009, uR"(\trowd \clbrdrl\brdrw10\brdrs \clbrdrt\brdrw10\brdrs \clbrdrb\brdrw10\brdrs \cellx1000\clbrdrt\brdrw10\brdrs \clbrdrb\brdrw10\brdrs \cellx3000 \clbrdrt\brdrw10\brdrs \clbrdrr\brdrw10\brdrs\clbrdrb\brdrw10\brdrs \cellx4000 \pard\intbl { %u}\cell { %s}\cell { %u}\cell \row \pard})"},
    {5010, uR"({\colortbl;\red255\green0\blue0;}\trowd \clcbpat1\clbrdrl\brdrw10\brdrs \clbrdrt\brdrw10\brdrs \clbrdrb\brdrw10\brdrs\cellx1000 \clcbpat1\clbrdrt\brdrw10\brdrs \clbrdrb\brdrw10\brdrs \clbrdrr\brdrw10\brdrs\cellx4000 \pard\intbl  %u \cell  %s \cell \row \pard })"},
    {5011, uR"({\colortbl;\red255\green0\blue0;}\trowd \clcbpat1\clbrdrl\brdrw10\brdrs \clbrdrt\brdrw10\brdrs \clbrdrb\brdrw10\brdrs\cellx1000 \clcbpat1\clbrdrt\brdrw10\brdrs \clbrdrb\brdrw10\brdrs\clbrdrr\brdrw10\brdrs\cellx9000 \pard\intbl  %u \cell  %s \cell \row \pard })"},
    {5012, uR"({\colortbl;\red255\green0\blue0;}\trowd \clcbpat1\clbrdrl\brdrw10\brdrs \clbrdrt\brdrw10\brdrs \clbrdrb\brdrw10\brdrs\cellx1000 \clcbpat1\clbrdrt\brdrw10\brdrs \clbrdrb\brdrw10\brdrs\clbrdrr\brdrw10\brdrs\cellx7000 \pard\intbl  {%u} \cell  {%s} \cell \row \pard })"},
    {5013, uR"({\colortbl;\red160\green160\blue160;}\trowd \clcbpat1\clbrdrt\brdrw15\brdrs \clbrdrl\brdrw15\brdrs \clbrdrb\brdrw15\brdrs \clbrdrr\brdrw15\brdrs\cellx2000 \clcbpat1\clbrdrt\brdrw15\brdrs \clbrdrl\brdrw15\brdrs \clbrdrb\brdrw15\brdrs \clbrdrr\brdrw15\brdrs\cellx3000 \pard\intbl {\b  IP Address} \cell \pard\intbl {\b  RTT(ms)} \cell  \row \pard })"},
    {5014, uR"(\trowd \clbrdrl\brdrw10\brdrs \clbrdrt\brdrw10\brdrs \clbrdrb\brdrw10\brdrs\cellx2000 \clbrdrr\brdrw10\brdrs \clbrdrt\brdrw10\brdrs \clbrdrb\brdrw10\brdrs\cellx3000 \pard\intbl  %s \cell \pard\intbl  %u \cell  \row \pard })"},
    {5015, uR"({\colortbl;\red160\green160\blue160;}\trowd \clcbpat1\clbrdrt\brdrw15\brdrs \clbrdrl\brdrw15\brdrs \clbrdrb\brdrw15\brdrs \clbrdrr\brdrw15\brdrs\cellx2000 \clcbpat1\clbrdrt\brdrw15\brdrs \clbrdrl\brdrw15\brdrs \clbrdrb\brdrw15\brdrs \clbrdrr\brdrw15\brdrs\cellx3000 \clcbpat1\clbrdrt\brdrw15\brdrs \clbrdrl\brdrw15\brdrs \clbrdrb\brdrw15\brdrs \clbrdrr\brdrw15\brdrs\cellx8000 \pard\intbl {\b  IP Address\b0} \cell \pard\intbl {\b  RTT(ms)} \cell \pard\intbl {\b  DNS Name} \cell \row \pard })"},
    {5016, uR"(\trowd \clbrdrl\brdrw10\brdrs \clbrdrt\brdrw10\brdrs \clbrdrb\brdrw10\brdrs \cellx2000 \clbrdrt\brdrw10\brdrs \clbrdrb\brdrw10\brdrs \cellx3000 \clcbpat2\clbrdrt\brdrw10\brdrs \clbrdrr\brdrw10\brdrs\clbrdrb\brdrw10\brdrs \cellx8000 \pard\intbl { %s}\cell { %u}\cell { %s}\cell \row \pard })"},
    {5017, uR"(\trowd \clbrdrl\brdrw10\brdrs \clbrdrt\brdrw10\brdrs \clbrdrb\brdrw10\brdrs\cellx2000 \clbrdrr\brdrw10\brdrs \clbrdrt\brdrw10\brdrs \clbrdrb\brdrw10\brdrs\cellx3000 \pard\intbl  %s \cell \pard\intbl  %s \cell  \row \pard })"},
    {5018, uR"({\colortbl;\red0\green0\blue0;}\trowd \clbrdrl\brdrw10\brdrs \clbrdrt\brdrw10\brdrs \clbrdrb\brdrw10\brdrs \cellx2000 \clbrdrt\brdrw10\brdrs \clbrdrb\brdrw10\brdrs \cellx3000 \clcbpat2\clbrdrt\brdrw10\brdrs \clbrdrr\brdrw10\brdrs\clbrdrb\brdrw10\brdrs \cellx8000 \pard\intbl { %s}\cell { %s}\cell {\cf1  %s}\cell \row \pard })"},
    {5019, uR"({\colortbl;\red160\green160\blue160;}\trowd \clbrdrl\brdrw10\brdrs \clbrdrt\brdrw10\brdrs \clbrdrb\brdrw10\brdrs \cellx2000 \clbrdrt\brdrw10\brdrs \clbrdrb\brdrw10\brdrs \cellx3000 \clcbpat2\clbrdrt\brdrw10\brdrs \clbrdrr\brdrw10\brdrs\clbrdrb\brdrw10\brdrs \cellx8000 \pard\intbl { %s}\cell { %u}\cell {\cf1 %s}\cell \row \pard })"},
    {5020, uR"({\colortbl;\red160\green160\blue160;}\trowd \clbrdrl\brdrw10\brdrs \clbrdrt\brdrw10\brdrs \clbrdrb\brdrw10\brdrs \cellx2000 \clbrdrt\brdrw10\brdrs \clbrdrb\brdrw10\brdrs \cellx3000 \clcbpat2\clbrdrt\brdrw10\brdrs \clbrdrr\brdrw10\brdrs\clbrdrb\brdrw10\brdrs \cellx8000 \pard\intbl { %s}\cell { %s}\cell {\cf1  %s}\cell \row \pard })"},
    {5021, uR"(\trowd \clbrdrl\brdrw10\brdrs \clbrdrt\brdrw10\brdrs \clbrdrb\brdrw10\brdrs\cellx1500 \clbrdrr\brdrw10\brdrs \clbrdrt\brdrw10\brdrs \clbrdrl\brdrw10\brdrs \clbrdrb\brdrw10\brdrs\cellx5000 \pard\intbl { %s} \cell  {  %s} \cell  \row \pard })"},
    {5022, uR"(\trowd \clbrdrb\brdrw10\brdrs\clbrdrl\brdrw10\brdrs \cellx1500\clbrdrb\brdrw10\brdrs\clbrdrl\brdrw10\brdrs\clbrdrr\brdrw10\brdrs \clbrdrt\brdrw10\brdrs \clbrdrb\brdrw10\brdrs\cellx5000 \pard\intbl { %s} \cell  {  %s} \cell  \row \pard })"},
    {5023, uR"(\trowd \clbrdrl\brdrw10\brdrs \cellx1500 \clbrdrl\brdrw10\brdrs\clbrdrr\brdrw10\brdrs \clbrdrt\brdrw10\brdrs \clbrdrb\brdrw10\brdrs\cellx5000 \pard\intbl { %s} \cell  {  %s} \cell  \row \pard })"},
    {5024, uR"({\field{\*\fldinst{HYPERLINK http://%s }}{\fldrslt{\cf1\ul %s}}})"},
    {5025, uR"({\colortbl;\red0\green0\blue255;}\trowd \clbrdrl\brdrw10\brdrs \clbrdrt\brdrw10\brdrs \clbrdrb\brdrw10\brdrs\cellx1500 \clbrdrr\brdrw10\brdrs \clbrdrt\brdrw10\brdrs \clbrdrl\brdrw10\brdrs \clbrdrb\brdrw10\brdrs\cellx5000 \pard\intbl { %s} \cell  {\cf1  %s} \cell  \row \pard })"},
    {5500, uR"({\colortbl;\red160\green160\blue160;}\trowd \clcbpat1\clbrdrt\brdrw15\brdrs \clbrdrl\brdrw15\brdrs \clbrdrb\brdrw15\brdrs \clbrdrr\brdrw15\brdrs\cellx1000 \clcbpat1\clbrdrt\brdrw15\brdrs \clbrdrl\brdrw15\brdrs \clbrdrb\brdrw15\brdrs \clbrdrr\brdrw15\brdrs\cellx3000 \clcbpat1\clbrdrt\brdrw15\brdrs \clbrdrl\brdrw15\brdrs \clbrdrb\brdrw15\brdrs \clbrdrr\brdrw15\brdrs\cellx4000 \clcbpat1\clbrdrt\brdrw15\brdrs \clbrdrl\brdrw15\brdrs \clbrdrb\brdrw15\brdrs \clbrdrr\brdrw15\brdrs\cellx5000 \clcbpat1\clbrdrt\brdrw15\brdrs \clbrdrl\brdrw15\brdrs \clbrdrb\brdrw15\brdrs \clbrdrr\brdrw15\brdrs\cellx7000 \pard\intbl {\b  Ping #} \cell \pard\intbl {\b  IP Address} \cell \pard\intbl {\b  RTT(ms)} \cell \pard\intbl {\b  TTL} \cell \pard\intbl {\b  Bytes Received} \cell \row \pard })"},
    {5700, uR"(Korvex 2.0)"},
    {5801, uR"({\colortbl;\red160\green160\blue160;}\trowd \clcbpat1\clbrdrt\brdrw15\brdrs \clbrdrl\brdrw15\brdrs \clbrdrb\brdrw15\brdrs \clbrdrr\brdrw15\brdrs\cellx600 \clcbpat1\clbrdrt\brdrw15\brdrs \clbrdrl\brdrw15\brdrs \clbrdrb\brdrw15\brdrs \clbrdrr\brdrw15\brdrs\cellx3400 \clcbpat1\clbrdrt\brdrw15\brdrs \clbrdrl\brdrw15\brdrs \clbrdrb\brdrw15\brdrs \clbrdrr\brdrw15\brdrs\cellx4100 \clcbpat1\clbrdrt\brdrw15\brdrs \clbrdrl\brdrw15\brdrs \clbrdrb\brdrw15\brdrs \clbrdrr\brdrw15\brdrs\cellx4750 \clcbpat1\clbrdrt\brdrw15\brdrs \clbrdrl\brdrw15\brdrs \clbrdrb\brdrw15\brdrs \clbrdrr\brdrw15\brdrs\cellx5400 \clcbpat1\clbrdrt\brdrw15\brdrs \clbrdrl\brdrw15\brdrs \clbrdrb\brdrw15\brdrs \clbrdrr\brdrw15\brdrs\cellx6050 \clcbpat1\clbrdrt\brdrw15\brdrs \clbrdrl\brdrw15\brdrs \clbrdrb\brdrw15\brdrs \clbrdrr\brdrw15\brdrs\cellx6700 \clcbpat1\clbrdrt\brdrw15\brdrs \clbrdrl\brdrw15\brdrs \clbrdrb\brdrw15\brdrs \clbrdrr\brdrw15\brdrs\cellx7350 \clcbpat1\clbrdrt\brdrw15\brdrs \clbrdrl\brdrw15\brdrs \clbrdrb\brdrw15\brdrs \clbrdrr\brdrw15\brdrs\cellx8000 \clcbpat1\clbrdrt\brdrw15\brdrs \clbrdrl\brdrw15\brdrs \clbrdrb\brdrw15\brdrs \clbrdrr\brdrw15\brdrs\cellx8650 \clcbpat1\clbrdrt\brdrw15\brdrs \clbrdrl\brdrw15\brdrs \clbrdrb\brdrw15\brdrs \clbrdrr\brdrw15\brdrs\cellx9300 \clcbpat1\clbrdrt\brdrw15\brdrs \clbrdrl\brdrw15\brdrs \clbrdrb\brdrw15\brdrs \clbrdrr\brdrw15\brdrs\cellx9950 \clcbpat1\clbrdrt\brdrw15\brdrs \clbrdrl\brdrw15\brdrs \clbrdrb\brdrw15\brdrs \clbrdrr\brdrw15\brdrs\cellx10600 \clcbpat1\clbrdrt\brdrw15\brdrs \clbrdrl\brdrw15\brdrs \clbrdrb\brdrw15\brdrs \clbrdrr\brdrw15\brdrs\cellx12000 \pard\intbl {\b  Hop}\cell \pard\intbl {\b  Host}\cell \pard\intbl {\b  Loss%}\cell \pard\intbl {\b  Sent}\cell \pard\intbl {\b  Recv}\cell \pard\intbl {\b  Last}\cell \pard\intbl {\b  Avg}\cell \pard\intbl {\b  Best}\cell \pard\intbl {\b  Worst}\cell \pard\intbl {\b  StDev}\cell \pard\intbl {\b  p50}\cell \pard\intbl {\b  p95}\cell \pard\intbl {\b  Jitter}\cell \pard\intbl {\b  Note}\cell \row \pard })"},
    {5802, uR"({\colortbl;\red0\green0\blue0;\red255\green0\blue0;}\trowd \clbrdrl\brdrw10\brdrs \clbrdrt\brdrw10\brdrs \clbrdrb\brdrw10\brdrs \cellx600 \clbrdrt\brdrw10\brdrs \clbrdrb\brdrw10\brdrs \cellx3400 \clbrdrt\brdrw10\brdrs \clbrdrb\brdrw10\brdrs \cellx4100 \clbrdrt\brdrw10\brdrs \clbrdrb\brdrw10\brdrs \cellx4750 \clbrdrt\brdrw10\brdrs \clbrdrb\brdrw10\brdrs \cellx5400 \clbrdrt\brdrw10\brdrs \clbrdrb\brdrw10\brdrs \cellx6050 \clbrdrt\brdrw10\brdrs \clbrdrb\brdrw10\brdrs \cellx6700 \clbrdrt\brdrw10\brdrs \clbrdrb\brdrw10\brdrs \cellx7350 \clbrdrt\brdrw10\brdrs \clbrdrb\brdrw10\brdrs \cellx8000 \clbrdrt\brdrw10\brdrs \clbrdrb\brdrw10\brdrs \cellx8650 \clbrdrt\brdrw10\brdrs \clbrdrb\brdrw10\brdrs \cellx9300 \clbrdrt\brdrw10\brdrs \clbrdrb\brdrw10\brdrs \cellx9950 \clbrdrt\brdrw10\brdrs \clbrdrb\brdrw10\brdrs \cellx10600 \clbrdrt\brdrw10\brdrs \clbrdrb\brdrw10\brdrs \clbrdrr\brdrw10\brdrs\cellx12000 \pard\intbl { %u}\cell { %s}\cell { %s}\cell { %s}\cell { %s}\cell { %s}\cell { %s}\cell { %s}\cell { %s}\cell { %s}\cell { %s}\cell { %s}\cell { %s}\cell {\cf2  %s}\cell \row \pard })"},
    {5803, uR"(\trowd \clbrdrl\brdrw10\brdrs \clbrdrt\brdrw10\brdrs \clbrdrb\brdrw10\brdrs \cellx600 \clbrdrt\brdrw10\brdrs \clbrdrb\brdrw10\brdrs \cellx3400 \clbrdrt\brdrw10\brdrs \clbrdrb\brdrw10\brdrs \cellx4100 \clbrdrt\brdrw10\brdrs \clbrdrb\brdrw10\brdrs \cellx4750 \clbrdrt\brdrw10\brdrs \clbrdrb\brdrw10\brdrs \cellx5400 \clbrdrt\brdrw10\brdrs \clbrdrb\brdrw10\brdrs \cellx6050 \clbrdrt\brdrw10\brdrs \clbrdrb\brdrw10\brdrs \cellx6700 \clbrdrt\brdrw10\brdrs \clbrdrb\brdrw10\brdrs \cellx7350 \clbrdrt\brdrw10\brdrs \clbrdrb\brdrw10\brdrs \cellx8000 \clbrdrt\brdrw10\brdrs \clbrdrb\brdrw10\brdrs \cellx8650 \clbrdrt\brdrw10\brdrs \clbrdrb\brdrw10\brdrs \cellx9300 \clbrdrt\brdrw10\brdrs \clbrdrb\brdrw10\brdrs \cellx9950 \clbrdrt\brdrw10\brdrs \clbrdrb\brdrw10\brdrs \cellx10600 \clbrdrt\brdrw10\brdrs \clbrdrb\brdrw10\brdrs \clbrdrr\brdrw10\brdrs\cellx12000 \pard\intbl { }\cell { %s}\cell { }\cell { }\cell { }\cell { }\cell { }\cell { }\cell { }\cell { }\cell { }\cell { }\cell { }\cell { }\cell \row \pard })"},
    {5804, uR"({Path to %s: %u rounds, the target answered at hop %u.} \par })"},
    {5805, uR"({Path to %s: %u rounds, the target did not answer.} \par })"},
    {5806, uR"({%s  Route change at hop %u: %s to %s} \par })"},
    {6000, uR"(Ostrel Software)"},
    {7000, uR"(Options Tabbed Pane)"},
};

// Stops the build when a row is put in the wrong place; without it a misplaced row would make the
// binary search miss numbers at run time, with an empty string as the only sign. The order tested
// here must stay the one LoadString searches by, ascending id. Equal neighbours count as sorted,
// so numbers also have to be kept distinct by hand: of two rows with the same id the search
// reaches only the first. The std::is_sorted call can stand in a static_assert because it is
// constexpr from C++20 on.
static_assert(std::is_sorted(std::begin(kTable), std::end(kTable),
                             [](const Entry& a, const Entry& b) { return a.id < b.id; }));

// Kept apart from the table because callers want the bare address, while row 2000 holds it inside
// RTF markup, once as the link target and once as the visible link text. The three copies are
// separate literals, so a new address has to be entered here and at both places in that row, or
// the banner and the other users of the address will disagree.
constexpr std::u16string_view kMakerContact = u"korvex@ostrel-software.example";

} // namespace

// Takes a plain int, so a StringId enumerator and a bare number both work: kStrMailSubject and
// 5700 find the same row. Templates come back with their conversions still in place, so a caller
// has to fill them with arguments of matching number, order and kind. For example, 5804 needs a
// string, then two unsigned numbers, and 5024 needs two strings, one for the link target and one
// for the shown text.
QString LoadString(int id)
{
    // Finds the first row whose id is not less than the number asked for, which is not yet proof
    // of a match. The comparison takes a row on the left and a bare int on the right, the order
    // std::lower_bound passes them in, so no dummy Entry has to be built for the key.
    const auto it = std::lower_bound(std::begin(kTable), std::end(kTable), id,
                                     [](const Entry& e, int key) { return e.id < key; });
    // The end test must come first, since the second test reads the row and there is none at the
    // end. Asking for 7001 runs past the last row, 7000, and stops at the first test; asking for
    // 102 lands on row 103 and fails the second. Zero and negative numbers land on row 101 and
    // fail there too. The result for a missing number is a default-constructed QString, so
    // isNull() is true as well as isEmpty().
    if (it == std::end(kTable) || it->id != id)
        return {};
    // Static storage: no copy needed.
    return QString::fromRawData(reinterpret_cast<const QChar*>(it->text.data()),
                                qsizetype(it->text.size()));
}

// Needs no lookup and has no failure case: the result is never empty, unlike that of LoadString.
// It is the plain address without a mailto prefix or markup, so a caller that wants a link must
// add the scheme itself.
QString MakerContactAddress()
{
    // The string borrows the constant's characters, which is valid because the constant has static
    // storage duration; a local array here would leave the caller with a dangling pointer. A
    // caller may still change its QString, since Qt makes a deep copy before the first
    // modification and the constant stays as it is. The cast relies on QChar having the same
    // 16-bit layout as char16_t. The length comes from the view and leaves out the terminating
    // zero.
    return QString::fromRawData(reinterpret_cast<const QChar*>(kMakerContact.data()),
                                qsizetype(kMakerContact.size()));
}
