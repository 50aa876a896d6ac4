#pragma once
// `MakeSub` and its helpers: reading SRT and ASS subtitle files into a task's cue list.
#include "model/Subtitle.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

class QIODevice;
struct TDVDItem;

// What the line reader returns at the end of a file.
inline const QString SubLineEnd = QStringLiteral("{Mervo_END\\E}");
// The code page of lines that are not UTF-8, as iconv names it.
inline const QByteArray DefaultSubtitleCodePage = QByteArrayLiteral("CP932");

// One line of raw bytes as text: kept as it is when it is valid UTF-8, otherwise decoded whole from
// `codePage` (and, when that fails too, as UTF-8 with replacement characters).
QString DecodeSubLine(const QByteArray &raw, const QByteArray &codePage = DefaultSubtitleCodePage);

// The next line of a subtitle file without a byte-order mark, decoded with DecodeSubLine. Lines end
// with LF, CR LF or CR; at most 65,535 bytes of a line are kept. SubLineEnd at the end of the file,
// an empty text when reading fails.
QString ReadSubLine(QIODevice &file, const QByteArray &codePage = DefaultSubtitleCodePage);

// The number of "," in the text.
int CountCommas(const QString &text);
// The field after the n-th comma (n = 0: the first field) up to the next comma; with `rest`, up to
// the end of the line, commas included. Empty when the line has fewer fields.
QString GetCommaField(const QString &line, int n, bool rest = false);

// All lines of a subtitle file: a file with a byte-order mark is decoded by it, any other line by
// line with ReadSubLine. Empty with `ok` false when the file cannot be opened or read.
QStringList ReadSubtitleLines(const QString &file, bool *ok,
                              const QByteArray &codePage = DefaultSubtitleCodePage);

// The cues of SRT or ASS lines, sorted by start (equal starts keep their order).
TMySubList ParseSrtLines(const QStringList &lines);
TMySubList ParseAssLines(const QStringList &lines);

// The cues of a subtitle file (".srt", any letter case, is SRT; anything else is ASS); an empty list
// when it holds none or cannot be read.
SubCues ReadSubtitleFile(const QString &file, const QByteArray &codePage = DefaultSubtitleCodePage);

// Reads the file into the task's cue list, replacing the old list whole. True when at least one cue
// was read; otherwise the task is left with an empty list.
bool MakeSub(const QString &file, TDVDItem &task, const QByteArray &codePage = DefaultSubtitleCodePage);
