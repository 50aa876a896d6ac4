#pragma once
// `Get5vluae_xp`, `MergeOptions` and the join's options: the common settings of a merge group's
// parts, read out of their option tokens, and the options of the encoder task that joins the parts.
#include <QSize>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

// The five values of a part's options; each 0 when its option is absent or unreadable.
struct MergeValues {
  int64_t videoBitrate = 0; // kbit/s
  int64_t audioBitrate = 0; // kbit/s
  int channels = 0;
  int sampleRate = 0;
  double frameRate = 0;
  QString frameRateText; // the rate as written ("15000/1001", "29.97"); empty when absent
};

// Reads the first "-b:v", "-b:a" (the unit letter dropped), "-ac", "-ar" and "-r" of the tokens.
// A rate written as a fraction is the fraction (15000/1001 is 14.985..., never 15000.1001).
MergeValues Get5vluae_xp(const QStringList &tokens);

// The common options of a merge group, as text: "-b:v <average>k -b:a <largest>k -ac <largest, at
// most 2> -ar <largest> -r <largest> ". An average below 1 becomes 1000, an audio bitrate below 1
// becomes 128; without any rate the "-r" is left out (the encoder takes no rate 0). The rate keeps
// the text it was written in, so that a fraction stays exact.
QString MergeOptions(const std::vector<MergeValues> &parts);

// The common frame size of members that keep their source size: the height halfway between the
// largest and the smallest, the width in the largest frame's aspect, both even. Members with a
// width of 0 or less are left out; an empty size when none is left.
struct MemberSize {
  int width = 0, height = 0;
};
QSize CommonMergeSize(const std::vector<MemberSize> &members);

// The part files of the merge folder in build order, grouped by the number after "Merge_Temp"
// (consecutive files of the same number make one group).
std::vector<QStringList> GroupMergeParts(const QStringList &partFiles);

// The joiner's frame size from the parts' option tokens: the "-s" value, else 720 x 480 (a side
// that does not read takes its default).
QSize JoinFrameSize(const QStringList &partOptions);

// The join's output option tokens: the merge options, then the parts' options without their first
// "-b:v", "-b:a", "-ar", "-r", "-aspect", "-t", "-vf" and first two "-map" (each with its value),
// hardware encoders turned into their software twins, libx264 into mpeg4 above 1920 x 1080, and the
// first "-c:v copy" and "-c:a copy" removed (the joined stream is always encoded).
QStringList JoinOutputOptions(const QString &mergeOptions, const QStringList &partOptions, QSize frame);

// The join's output extension from the stored extension: ".vob" for one within ".dvd" (not ".dv").
QString JoinOutputExtension(const QString &ext);

// The length of the silence made for a member without sound: two seconds past the member, in
// seconds with a dot ("12.5" for 10.5 s); the part is cut to its picture when it is encoded.
QString SilentAudioSeconds(int64_t duration);

// A part's output option tokens: the merge options in front of the member's own, whose first
// "-b:v", "-b:a", "-ac", "-ar" and "-r" go. With `silentLength` (seconds with a dot) the member has
// no sound and the silence is the task's second input: the member's picture is mapped once (as its
// options map it, else stream `videoStream`), the sound from the silence, and the part ends after
// `silentLength` unless the options already end it (a trim).
QStringList MergePartOptions(const QString &mergeOptions, const QStringList &partOptions, int videoStream,
                             const QString &silentLength = QString());

// Empties the merge folder of its own files only ("Merge_Temp*" parts and "temp*.wav" silences);
// the number of files that could not be deleted.
int ClearMergeFolder(const QString &mergeFolder);
