#pragma once
// `TFormat`: one output profile of the catalogue (built-in from format.dat, or a user profile).
#include <QString>
#include <cstdint>

// The range each number of a profile may take, whether it comes from the catalogue or from a user
// profile; -1 stands for "as the source" or "not set". Beyond these no encoder takes the value, and
// frame sides this large would overflow the arithmetic that works out sizes.
namespace ProfileLimits {
inline constexpr int MaxWidth = 7680;
inline constexpr int MaxHeight = 4320;
inline constexpr int MaxSampleRate = 768000;
inline constexpr int MaxAudioBitrate = 100000000;
inline constexpr int MaxChannels = 8;
inline constexpr double MaxFrameRate = 160;
inline constexpr int MaxChoice = 1000; // category, interpolation, resize style, zoom, norm, format
} // namespace ProfileLimits

struct TFormat {
  int ID = 0;          // profile number from the catalogue
  QString Format;      // output extension with its dot
  QString FourCC;      // tile caption
  QString Icon;        // picture name
  int categoryid = 0;  // after renumbering: the profile-menu page
  QString Name;        // the profile name, the task's PROFILE
  QString Description; // the catalogue's description line
  QString Resolution, FrameRate, VideoBitrate, AudioBitrate, SampleRate, Channel; // comma-separated offers
  QString AudioEnclist, VideoEnclist; // comma-separated encoders offered; empty when the catalogue has none
  // A new task's output settings: Width and Height -1 keep the source's size.
  int Width = 0, Height = 0;
  int64_t Video_Bitrate = 0;
  double Frame_Rate = 0;
  int64_t Sample_Rate = 0, Audio_Bitrate = 0;
  // Interpolation, ResizeStyle and Zoom are the catalogue's scaling choices, carried into tasks and
  // user profiles unchanged.
  int Channels = 0, Interpolation = 0, ResizeStyle = 0, Zoom = 0;
  QString AudioEncoder, VideoEncoder; // empty when the catalogue has none
  int Norm = 0;                       // TV norm: the settings dialog's Norm item index
  int Formate = 0;                    // the catalogue's format choice, carried unchanged
  int VBR = -1;                       // variable-bitrate item index, -1 = off (every built-in profile)
  bool best = false;                  // best-quality switch (off for every built-in profile)
  bool Deinterlace = false;           // deinterlace switch (off for every built-in profile)
};
