#pragma once
// `Runner` and `OutputPlan`: what the stages of a transcode share: the output plan, the run's input
// streams, filter graphs and output streams, and the runner whose members the stage files define.
#include "media/OutputFiles.h"
#include "media/internal/MediaUtil.h"
#include "media/internal/Transcode.h"

#include <QString>

#include <sys/stat.h>

#include <cstdint>
#include <deque>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswscale/swscale.h>
}

namespace media {

// One output stream as planned: its source, stream copy or encoder, and the values asked for it.
struct StreamPlan {
  MediaKind kind = MediaKind::Unknown;
  int file = -1; // source input file and stream (not for complex graph outputs)
  int stream = -1;
  int complexOutput = -1; // index among the complex graph's outputs
  bool copy = false;
  const AVCodec *encoder = nullptr;
  AVRational frameRate{0, 0};
  int width = 0, height = 0;
  AVRational aspect{0, 0};
  AVPixelFormat pixFmt = AV_PIX_FMT_NONE;
  int channels = 0;
  int sampleRate = 0;
  AVSampleFormat sampleFmt = AV_SAMPLE_FMT_NONE;
  double qscale = -1;
  uint32_t tag = 0;
  QString filters;
  int64_t maxFrames = -1;
  std::vector<std::pair<QByteArray, QByteArray>> encoderOptions;
};

// An unlinked input of the -filter_complex graph, bound to an input stream.
struct ComplexInput {
  int file = -1;
  int stream = -1;
  MediaKind kind = MediaKind::Unknown;
};

// An unlinked output of the -filter_complex graph.
struct ComplexOutput {
  QString label;
  MediaKind kind = MediaKind::Unknown;
  bool mapped = false;
};

// The output as planned from its option text against the task's inputs.
struct OutputPlan {
  const AVOutputFormat *format = nullptr;
  OutputOptions options;
  std::vector<StreamPlan> streams;
  QString complexDesc;
  std::vector<ComplexInput> complexInputs;
  std::vector<ComplexOutput> complexOutputs;
  int metadataFile = 0; // -1: none
  int64_t totalDuration = 0;
  int64_t memoryEstimate = 0; // bytes the run may hold at once (estimateTaskMemory)
};

// Bounds of the runner's own queues: packets held until the output header is written, and frames a
// filter graph input holds until the graph's other inputs have their first frames.
inline constexpr int64_t kHeaderQueueBytes = int64_t(64) << 20;
inline constexpr int kQueuedVideoFrames = 16;
inline constexpr int kQueuedAudioFrames = 4096;

// What a task of this plan may hold in memory at once, in bytes, from the frame sizes, threads and
// encoder settings of its decoders, filters, frame hook and encoders; the largest value when an
// output frame is larger than can be converted.
int64_t estimateTaskMemory(const std::vector<std::unique_ptr<TaskInput>> &inputs, const OutputPlan &plan,
                           bool videoInputHook);

// An error text of the layer: starts with "Error".
QString planError(const QString &what);

// Index of a stream among the streams of its kind in its file.
int kindIndexIn(const AVFormatContext *ctx, int stream);

// Opens a task's input with its input options (demuxer options, forced format, screen capture).
AVFormatContext *openInputContext(const TaskInput &in, QString *error);

// Owners of the libraries' frames and packets.
struct FrameFree {
  void operator()(AVFrame *f) const { av_frame_free(&f); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;
struct PacketFree {
  void operator()(AVPacket *p) const { av_packet_free(&p); }
};
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;

inline FramePtr newFrame() { return FramePtr(av_frame_alloc()); }

inline constexpr AVRational kMicro{1, AV_TIME_BASE};

struct FilterGraph;
struct InStream;
struct OutStream;

// Subtitle pictures turned into a video input of a filter graph.
struct SubPicture {
  int width = 0, height = 0;
  FramePtr canvas;
  int64_t lastPts = std::numeric_limits<int64_t>::min(); // microseconds
  int64_t endPts = std::numeric_limits<int64_t>::max();
  bool blank = true;
};

// One input of a filter graph: its source stream, the format it was built for and frames waiting
// until the graph is built.
struct GraphInput {
  FilterGraph *graph = nullptr;
  InStream *source = nullptr;
  MediaKind kind = MediaKind::Unknown;
  bool subPicture = false;
  SubPicture sub;
  AVFilterContext *src = nullptr;
  bool gotFormat = false;
  int width = 0, height = 0, format = -1;
  AVRational sar{0, 1};
  int sampleRate = 0;
  AVChannelLayout layout{};
  AVRational timeBase{0, 1};
  std::deque<FramePtr> queue;
  bool eof = false;
  ~GraphInput() { av_channel_layout_uninit(&layout); }
};

// One output of a filter graph, feeding one output stream.
struct GraphOutput {
  FilterGraph *graph = nullptr;
  OutStream *ost = nullptr;
  AVFilterContext *sink = nullptr;
  bool eof = false;
};

// A filter graph: the simple graph of one output stream or the -filter_complex graph.
struct FilterGraph {
  QString desc; // empty for a simple graph that only converts
  bool simple = true;
  AVFilterGraph *graph = nullptr;
  std::vector<std::unique_ptr<GraphInput>> inputs;
  std::vector<std::unique_ptr<GraphOutput>> outputs;
  ~FilterGraph() { avfilter_graph_free(&graph); }
};

// Deinterlacing, turning upright and the frame hook's format ahead of the filter graphs.
struct HeadStage {
  AVFilterGraph *graph = nullptr;
  AVFilterContext *src = nullptr;
  AVFilterContext *sink = nullptr;
  int width = 0, height = 0, format = -1;
  ~HeadStage() { avfilter_graph_free(&graph); }
};

struct InFile;

// One stream of an input file: its decoder and where its packets and frames go.
struct InStream {
  InFile *file = nullptr;
  int index = 0;
  AVStream *st = nullptr;
  MediaKind kind = MediaKind::Unknown;
  AVCodecContext *dec = nullptr;
  std::vector<GraphInput *> consumers;
  std::vector<OutStream *> copies;
  std::vector<OutStream *> subtitleOutputs;
  int64_t nextAudioPts = AV_NOPTS_VALUE; // in 1/sample_rate
  // Video decode times counted on from the frame rate where packets carry none (microseconds).
  bool sawVideoPacket = false;
  int64_t dts = AV_NOPTS_VALUE;
  int64_t nextDts = AV_NOPTS_VALUE;
  int64_t rescaleLast = AV_NOPTS_VALUE;
  bool hooked = false;
  bool needsHead = false;
  QString headChain;
  HeadStage head;
  bool finished = false;
  int64_t packets = 0, frames = 0, errors = 0;
  int64_t lastEnd = std::numeric_limits<int64_t>::min(); // microseconds on the file clock
  int64_t lastPacketLength = 0;                          // microseconds
  ~InStream() { avcodec_free_context(&dec); }
};

// One input file of the run: its clock offset, its -t limit and its streams.
struct InFile {
  int index = 0;
  AVFormatContext *ctx = nullptr;
  const InputOptions *options = nullptr;
  int64_t tsOffset = 0;
  int64_t recordingTime = std::numeric_limits<int64_t>::max();
  bool eof = false;
  int64_t lastTime = std::numeric_limits<int64_t>::min();
  std::vector<std::unique_ptr<InStream>> streams;
  ~InFile() {
    streams.clear();
    media::closeInput(&ctx);
  }
};

// How frame times become output frame times (the -vsync methods).
enum class VSync { Cfr, Vscfr, Vfr, Passthrough };

// One stream of the output file: its encoder or stream copy, and the frame-rate sync state.
struct OutStream {
  int index = 0;
  const StreamPlan *plan = nullptr;
  MediaKind kind = MediaKind::Unknown;
  AVStream *st = nullptr;
  InStream *source = nullptr; // copy and subtitle streams
  GraphOutput *filter = nullptr;
  AVCodecContext *enc = nullptr;
  bool initialized = false;
  bool finished = false;
  AVRational frameRate{0, 1};
  VSync vsync = VSync::Cfr;
  int64_t nextPts = 0;
  FramePtr last; // the last frame given to the sync, for repeats
  int64_t lastExtra[3] = {0, 0, 0};
  bool durationFromPacket = false; // no filters: a frame lasts as long as its packet
  int64_t framesOut = 0;
  bool sawKey = false;
  int64_t lastMuxEnd = 0;              // microseconds
  int64_t lastMuxDts = AV_NOPTS_VALUE; // in the stream's time base
  ~OutStream() { avcodec_free_context(&enc); }
};

// A packet held until the output header can be written.
struct QueuedPacket {
  PacketPtr packet;
  AVRational timeBase;
};

// One run of a task. Its members are defined by stage: input and decode, filter graphs, subtitles,
// encode and mux, and the run itself.
class Runner {
public:
  Runner(std::vector<std::unique_ptr<TaskInput>> &inputs, const TaskOutput &output, const RunHooks &hooks)
      : m_taskInputs(inputs), m_output(output), m_plan(*output.plan), m_hooks(hooks) {}
  ~Runner() { cleanup(); }

  RunResult run(RunReport *report);

private:
  bool fail(const QString &what) {
    if (m_error.isEmpty()) m_error = what;
    return false;
  }
  // A failure whose cause the user is told; the first failure's cause is the one kept.
  bool failWith(TaskFailure cause, const QString &what) {
    if (m_error.isEmpty()) m_cause = cause;
    return fail(what);
  }
  // The cause of a failed write of the output, from the output's own error state.
  TaskFailure outputFailure(int ret) const;
  bool stopRequested() const { return m_hooks.stop && m_hooks.stop->load(); }

  bool openInputs();
  bool buildStreams();
  bool openDecoders();
  bool openOutput();
  bool initCopyStream(OutStream &o);
  bool initSubtitleEncoder(OutStream &o);
  bool maybeWriteHeader();
  bool muxPacket(OutStream &o, PacketPtr pkt, AVRational tb);
  void fixMuxTimes(OutStream &o, AVPacket *pkt);
  bool readOne(InFile &f);
  bool processPacket(InFile &f, AVPacket *pkt);
  bool copyPacket(OutStream &o, const AVPacket *pkt, AVRational tb);
  void stampVideoPacket(InStream &is, AVPacket *pkt);
  bool decodePacket(InStream &is, const AVPacket *pkt);
  bool decodeSubtitle(InStream &is, const AVPacket *pkt);
  bool handleFrame(InStream &is, AVFrame *frame);
  bool runHead(InStream &is, AVFrame *frame);
  bool drainHead(InStream &is);
  bool applyHook(InStream &is, FramePtr &frame);
  bool deliver(InStream &is, AVFrame *frame);
  bool pushToInput(GraphInput &gi, AVFrame *frame);
  bool configureGraph(FilterGraph &fg);
  bool pullGraph(FilterGraph &fg, bool final);
  bool closeInput(GraphInput &gi);
  bool subPictureUpdate(GraphInput &gi, const AVSubtitle *sub);
  bool subPicturePush(GraphInput &gi, int64_t pts);
  bool subPictureHeartbeat(FilterGraph &fg, int64_t pts);
  bool initEncoder(OutStream &o, const AVFrame *frame);
  bool encodeFrame(OutStream &o, AVFrame *frame);
  bool encodeVideo(OutStream &o, AVFrame *frame);
  bool sendToEncoder(OutStream &o, AVFrame *frame);
  bool encodeSubtitle(OutStream &o, const AVSubtitle *sub);
  bool flushAll();
  bool finishOutput(OutStream &o);
  void reportProgress(bool force);
  void maybePreview(const AVFrame *frame);
  bool allOutputsFinished() const;
  bool checkTruncated(const InFile &f);
  void markSources();
  bool sourcesUnchanged();
  bool putInPlace(RunReport *report);
  void cleanup();

  std::vector<std::unique_ptr<TaskInput>> &m_taskInputs;
  const TaskOutput &m_output;
  const OutputPlan &m_plan;
  const RunHooks &m_hooks;
  QString m_error;
  TaskFailure m_cause = TaskFailure::Unknown;

  // The source files as the run found them: a source deleted, replaced or rewritten meanwhile
  // fails the task.
  struct SourceMark {
    QString path;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
  };
  std::vector<SourceMark> m_sources;

  std::vector<std::unique_ptr<InFile>> m_files;
  std::vector<std::unique_ptr<FilterGraph>> m_graphs;
  std::vector<std::unique_ptr<OutStream>> m_outs;
  AVFormatContext *m_oc = nullptr;
  PartFile m_part; // the hidden partial file being written
  bool m_headerWritten = false;
  std::deque<QueuedPacket> m_queue;
  int64_t m_queueBytes = 0;
  int64_t m_outStart = 0;
  int64_t m_outEnd = std::numeric_limits<int64_t>::max();
  int64_t m_lastProgress = 0;
  int64_t m_lastPreview = -1000000;
  int64_t m_started = 0;
  int64_t m_videoFrames = 0;
  SwsContext *m_previewSws = nullptr;
};

} // namespace media
