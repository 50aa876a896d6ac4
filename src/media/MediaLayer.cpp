// Media component layer on the FFmpeg libraries.
namespace media {}
