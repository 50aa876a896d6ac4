#pragma once
// TFormat: one output profile of the catalogue (built-in from format.dat, or a user profile).
#include <QString>
#include <cstdint>

struct TFormat {
  int ID = 0;
  QString Format;     // output extension with its dot
  QString FourCC;     // tile caption
  QString Icon;       // picture name
  int categoryid = 0; // after renumbering: the profile-menu page
  QString Name;
  QString Description;
  QString Resolution, FrameRate, VideoBitrate, AudioBitrate, SampleRate, Channel; // comma-separated offers
  QString AudioEnclist, VideoEnclist;
  int Width = 0, Height = 0;
  int64_t Video_Bitrate = 0;
  double Frame_Rate = 0;
  int64_t Sample_Rate = 0, Audio_Bitrate = 0;
  int Channels = 0, Interpolation = 0, ResizeStyle = 0, Zoom = 0;
  QString AudioEncoder, VideoEncoder;
  int Norm = 0, Formate = 0;
  int VBR = -1;
  bool best = false;
  bool Deinterlace = false;
};
