#pragma once
// `SourceChoice`, `FrameSizeChoice`: the settings dialog's list choices as values, beside the list
// texts that stand for "keep the source's value" and "let the encoder choose". Profiles, user
// profiles and tasks store these texts; the core passes the values, and the dialog reads its lists
// into them (the readers are beside the dialog's value snapshot).
#include <QString>
#include <cstdint>
#include <optional>

inline const QString SmartFitText = QStringLiteral("スマートフィット");
inline const QString AutoText = QStringLiteral("オート");
// The encoder lists' entry for "no encoder of the profile's own".
inline const QString NoEncoderText = QStringLiteral("-1");
// The size list's entry for the source's own frame size.
inline const QString KeepOriginalText = QStringLiteral("キープオリジナル");

// A list choice that follows the source, names a value, or (a text that reads as neither) keeps
// what the task has.
template <class T> struct SourceChoice {
  enum class Kind { Keep, Source, Value };
  Kind kind = Kind::Keep;
  T value{};

  static SourceChoice source() { return {Kind::Source, T{}}; }
  static SourceChoice of(T v) { return {Kind::Value, v}; }
  bool followsSource() const { return kind == Kind::Source; }
  // Writes the choice into a task field, where -1 follows the source.
  template <class Field> void writeInto(Field &field) const {
    if (kind == Kind::Source) field = Field(-1);
    if (kind == Kind::Value) field = Field(value);
  }
  bool operator==(const SourceChoice &) const = default;
};

using BitrateChoice = SourceChoice<int64_t>;    // bits per second
using FrameRateChoice = SourceChoice<double>;   // frames per second
using SampleRateChoice = SourceChoice<int64_t>; // Hz
using ChannelsChoice = SourceChoice<int>;       // 1, 2 or 6

// The frame size list's choice: the source's size, a size ("1280*720"; a side that does not read
// as a whole number stays unset and keeps the task's side), or nothing readable.
struct FrameSizeChoice {
  enum class Kind { Keep, Source, Size };
  Kind kind = Kind::Keep;
  std::optional<int> width, height;

  static FrameSizeChoice source() { return {Kind::Source, {}, {}}; }
  static FrameSizeChoice size(int w, int h) { return {Kind::Size, w, h}; }
  bool followsSource() const { return kind == Kind::Source; }
  bool isSize(int w, int h) const { return kind == Kind::Size && width == w && height == h; }
  // "0*0": the profile makes no picture.
  bool noPicture() const { return isSize(0, 0); }
  bool operator==(const FrameSizeChoice &) const = default;
};

// An encoder entry that names no encoder: empty, the encoder list's "-1" or the follow-the-source
// text. The task then takes the output format's default encoder.
inline bool IsNoEncoderName(const QString &name) {
  return name.isEmpty() || name == NoEncoderText || name == SmartFitText;
}
