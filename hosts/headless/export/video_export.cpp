// The video export: the pictures into YUV frames, the tones into samples, both through FFmpeg's encoders and muxers.
#include "hosts/headless/export/video_export.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstring>
#include <vector>

#include "hosts/headless/export/export_file.h"
#include "hosts/headless/export/timeline.h"
#include "hosts/headless/output_file.h"
#include "hosts/headless/script.h"
#include "platform/palette.h"
#include "platform/services/tone_synth.h"
#include "platform/tone_timer.h"

namespace qx::headless {

namespace {

constexpr int blockWidth = videoWidth / screenWidth;
constexpr int blockHeight = videoHeight / screenHeight;
// Whole multiples let convert fill the planes exactly, with no strip left over at the right or
// bottom.
static_assert(blockWidth * screenWidth == videoWidth && blockHeight * screenHeight == videoHeight);
// Chroma has half the luma's height, so each screen row owns blockHeight / 2 chroma rows, and
// convert never has to mix two screen rows.
static_assert(blockHeight % 2 == 0, "a chroma row must lie in one screen row");

// A tone that follows the last within a sample is joined to it (program
// times are exact; this only absorbs the rounding of sample times).
constexpr double joinSamples = 1.0;

bool endsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

std::string lowered(std::string text) {
  // The cast matters because tolower is undefined for a negative char, which a byte above 127 in a
  // path can be.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string avError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// The palette in BT.709 YCbCr, limited range, as the video is tagged.
struct Ycc {
  int y;
  int cb;
  int cr;
};
// Luma lands in 16 to 235 and chroma in 16 to 240, so the casts to a byte in convert lose nothing.
// White gives 235, 128, 128 and black 16, 128, 128.
std::array<Ycc, 4> paletteYcc() {
  std::array<Ycc, 4> out{};
  for (std::size_t i = 0; i < palette.size(); ++i) {
    const double r = palette[i].red / 255.0;
    const double g = palette[i].green / 255.0;
    const double b = palette[i].blue / 255.0;
    const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    const double cb = (b - y) / 1.8556;
    const double cr = (r - y) / 1.5748;
    out[i] = {static_cast<int>(std::lround(16 + 219 * y)), static_cast<int>(std::lround(128 + 224 * cb)),
              static_cast<int>(std::lround(128 + 224 * cr))};
  }
  return out;
}

// The muxer's output, kept in memory (the muxers seek back to fill in sizes
// and the index) until the whole file is written at once.
struct MemoryOutput {
  std::string bytes;
  std::int64_t position = 0;

  // Writes at position, over old bytes where there are some, and grows the buffer only past its
  // end: 50 bytes at 100 in a buffer of 120 replace the last 20 and extend it to 150. After a seek
  // beyond the end, resize fills the gap with zeros.
  static int write(void* opaque, std::uint8_t* data, int size) {
    auto* self = static_cast<MemoryOutput*>(opaque);
    const auto end = static_cast<std::size_t>(self->position) + static_cast<std::size_t>(size);
    if (end > self->bytes.size()) self->bytes.resize(end);
    std::memcpy(self->bytes.data() + self->position, data, static_cast<std::size_t>(size));
    self->position = static_cast<std::int64_t>(end);
    return size;
  }
  static std::int64_t seek(void* opaque, std::int64_t offset, int whence) {
    auto* self = static_cast<MemoryOutput*>(opaque);
    const auto size = static_cast<std::int64_t>(self->bytes.size());
    // FFmpeg may add AVSEEK_FORCE to whence as a flag, so it is masked off first. AVSEEK_SIZE only
    // asks for the size and must not move position.
    switch (whence & ~AVSEEK_FORCE) {
      case AVSEEK_SIZE: return size;
      case SEEK_SET: break;
      case SEEK_CUR: offset += self->position; break;
      case SEEK_END: offset += size; break;
      default: return AVERROR(EINVAL);
    }
    if (offset < 0) return AVERROR(EINVAL);
    self->position = offset;
    return offset;
  }
};

}  // namespace

bool isVideoName(const std::string& path) {
  const std::string name = lowered(path);
  return endsWith(name, ".webm") || endsWith(name, ".mp4");
}

// Holds everything for one file. The calls go open, then pictures and tones in time order, then
// finish. Video progress is counted in framesWritten and sound progress in samplesEncoded plus the
// samples waiting, and both only move forward. The pointers start null so that the destructor can
// clean up after an open that threw halfway.
struct VideoExport::Encoder {
  ExportFile file;
  bool webm;
  // Its address is given to io as the callbacks' argument, so an Encoder must stay where it was
  // built once open has run.
  MemoryOutput memory;
  AVFormatContext* format = nullptr;
  AVIOContext* io = nullptr;
  AVCodecContext* video = nullptr;
  AVCodecContext* audio = nullptr;
  AVStream* videoStream = nullptr;
  AVStream* audioStream = nullptr;
  AVFrame* videoFrame = nullptr;
  AVFrame* audioFrame = nullptr;
  AVPacket* packet = nullptr;

  std::array<Ycc, 4> colours = paletteYcc();
  VideoFrames frames;
  Pixels shown{};
  // False when shown has changed since the last convert, so a picture that stands still is
  // converted once and sent for many frames.
  bool shownConverted = false;
  // Also the number, and so the timestamp, of the next frame to encode.
  std::int64_t framesWritten = 0;

  SquareSynth synth{audioSampleRate, toneAmplitude};
  std::vector<float> samples;  // rendered, not yet encoded
  std::int64_t samplesEncoded = 0;

  explicit Encoder(const std::string& path) : file(path), webm(endsWith(lowered(path), ".webm")) {}

  ~Encoder() {
    av_packet_free(&packet);
    av_frame_free(&videoFrame);
    av_frame_free(&audioFrame);
    avcodec_free_context(&video);
    avcodec_free_context(&audio);
    if (format != nullptr) avformat_free_context(format);
    if (io != nullptr) {
      // libavformat may have replaced the buffer that open allocated, so it is freed through io
      // and not through the old pointer.
      av_freep(&io->buffer);
      avio_context_free(&io);
    }
  }

  [[noreturn]] void fail(const std::string& what) const {
    throw OutputError{"cannot write the video " + quote(file.path()) + ": " + what};
  }
  void check(int code, const char* what) const {
    if (code < 0) fail(std::string(what) + ": " + avError(code));
  }

  AVCodecContext* openEncoder(const char* name, AVStream*& stream, auto&& configure) {
    const AVCodec* codec = avcodec_find_encoder_by_name(name);
    if (codec == nullptr) fail(std::string("this system's FFmpeg has no ") + name + " encoder");
    AVCodecContext* context = avcodec_alloc_context3(codec);
    if (context == nullptr) fail("out of memory");
    // The settings must be in place before avcodec_open2, which reads them. The stream's
    // parameters are copied after it, because opening fills in the codec's header data.
    configure(context, codec);
    // Containers with this flag keep the codec headers in their own header instead of in the
    // packets, and the encoder has to know before it is opened.
    if (format->oformat->flags & AVFMT_GLOBALHEADER) context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    check(avcodec_open2(context, codec, nullptr), name);
    stream = avformat_new_stream(format, nullptr);
    if (stream == nullptr) fail("out of memory");
    stream->time_base = context->time_base;
    check(avcodec_parameters_from_context(stream->codecpar, context), name);
    return context;
  }

  void open() {
    check(avformat_alloc_output_context2(&format, nullptr, webm ? "webm" : "mp4", nullptr), "the container");
    constexpr int ioBufferSize = 64 * 1024;
    auto* buffer = static_cast<unsigned char*>(av_malloc(ioBufferSize));
    // Write-only, so there is no read callback. The seek callback is what lets the muxer go back
    // over its output.
    io = avio_alloc_context(buffer, ioBufferSize, 1, &memory, nullptr, &MemoryOutput::write, &MemoryOutput::seek);
    if (io == nullptr) fail("out of memory");
    format->pb = io;

    video = openEncoder(webm ? "libvpx-vp9" : "libx264", videoStream, [this](AVCodecContext* c, const AVCodec*) {
      c->width = videoWidth;
      c->height = videoHeight;
      c->time_base = AVRational{1, videoFramesPerSecond};
      c->framerate = AVRational{videoFramesPerSecond, 1};
      c->pix_fmt = AV_PIX_FMT_YUV420P;
      // Key frames are at most 120 frames, two seconds, apart, which bounds how far a player must
      // decode after a seek.
      c->gop_size = 2 * videoFramesPerSecond;
      // These four tags describe the numbers paletteYcc computes; changing one side without the
      // other would make players show wrong colours.
      c->color_range = AVCOL_RANGE_MPEG;
      c->colorspace = AVCOL_SPC_BT709;
      c->color_primaries = AVCOL_PRI_BT709;
      c->color_trc = AVCOL_TRC_BT709;
      c->thread_count = 8;  // more gains little and holds more pictures in memory
      if (webm) {
        // Constant quality, the encoder's fastest settings: the picture is
        // four flat colours that mostly stand still.
        c->bit_rate = 0;
        av_opt_set(c->priv_data, "crf", "24", 0);
        av_opt_set(c->priv_data, "deadline", "realtime", 0);
        av_opt_set(c->priv_data, "cpu-used", "8", 0);
        av_opt_set(c->priv_data, "row-mt", "1", 0);
        av_opt_set(c->priv_data, "tune-content", "screen", 0);
      } else {
        av_opt_set(c->priv_data, "preset", "veryfast", 0);
        av_opt_set(c->priv_data, "crf", "18", 0);
      }
    });
    audio = openEncoder(webm ? "libopus" : "aac", audioStream, [this](AVCodecContext* c, const AVCodec* codec) {
      c->sample_rate = audioSampleRate;
      c->time_base = AVRational{1, audioSampleRate};
      av_channel_layout_default(&c->ch_layout, 1);
      c->bit_rate = 96'000;
      c->sample_fmt = AV_SAMPLE_FMT_NONE;
      // Takes interleaved or planar float: with a single channel the two have the same layout,
      // which is why audioUntil can write to data[0] for either.
      for (const AVSampleFormat* f = codec->sample_fmts; f != nullptr && *f != AV_SAMPLE_FMT_NONE; ++f) {
        if (*f == AV_SAMPLE_FMT_FLT || *f == AV_SAMPLE_FMT_FLTP) c->sample_fmt = *f;
      }
      if (c->sample_fmt == AV_SAMPLE_FMT_NONE) fail("the sound encoder takes no float samples");
    });

    av_dict_set(&format->metadata, "encoder", "quorvix-headless", 0);
    // Needs both streams to exist already, and may change their time bases, which drain allows
    // for.
    check(avformat_write_header(format, nullptr), "the header");

    packet = av_packet_alloc();
    videoFrame = av_frame_alloc();
    audioFrame = av_frame_alloc();
    if (packet == nullptr || videoFrame == nullptr || audioFrame == nullptr) fail("out of memory");
    videoFrame->format = video->pix_fmt;
    videoFrame->width = video->width;
    videoFrame->height = video->height;
    // Rows may be padded for alignment, so convert steps by linesize and not by the width.
    check(av_frame_get_buffer(videoFrame, 0), "a picture");
  }

  // An encoder may hold frames back and then give several packets at once, so this takes packets
  // until it wants more input (EAGAIN) or has been flushed (EOF). Leaving packets inside could
  // make the next avcodec_send_frame refuse its frame, which check would turn into a failure.
  void drain(AVCodecContext* context, AVStream* stream) {
    for (;;) {
      const int got = avcodec_receive_packet(context, packet);
      if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return;
      check(got, "encoding");
      // Packets carry the encoder's time base and the muxer expects the stream's: video timestamp
      // 3 in sixtieths becomes 50 in milliseconds.
      av_packet_rescale_ts(packet, context->time_base, stream->time_base);
      packet->stream_index = stream->index;
      // The muxer takes over the packet's data and leaves the packet blank, so the same one serves
      // every round.
      check(av_interleaved_write_frame(format, packet), "writing");
    }
  }

  // The shown picture into the frame's planes: a block per screen pixel in
  // luma, and each chroma sample the mean of the four luma pixels it covers.
  void convert() {
    // The encoder may still refer to the buffer of the last frame sent; this gives the frame its
    // own copy in that case, so that drawing does not alter a picture being encoded.
    check(av_frame_make_writable(videoFrame), "a picture");
    std::array<std::uint8_t, 4> luma{};
    for (std::size_t i = 0; i < 4; ++i) luma[i] = static_cast<std::uint8_t>(colours[i].y);
    for (int sy = 0; sy < screenHeight; ++sy) {
      const std::uint8_t* source = shown.data() + static_cast<std::size_t>(sy) * screenWidth;
      std::uint8_t* row = videoFrame->data[0] + static_cast<std::ptrdiff_t>(sy * blockHeight) * videoFrame->linesize[0];
      for (int sx = 0; sx < screenWidth; ++sx) std::memset(row + sx * blockWidth, luma[source[sx] & 3], blockWidth);
      // The first luma row of the block is built pixel by pixel, and the rows under it are copies.
      for (int k = 1; k < blockHeight; ++k) std::memcpy(row + k * videoFrame->linesize[0], row, videoWidth);
      for (int k = 0; k < blockHeight / 2; ++k) {
        std::uint8_t* cb =
            videoFrame->data[1] + static_cast<std::ptrdiff_t>(sy * blockHeight / 2 + k) * videoFrame->linesize[1];
        std::uint8_t* cr =
            videoFrame->data[2] + static_cast<std::ptrdiff_t>(sy * blockHeight / 2 + k) * videoFrame->linesize[2];
        // Later chroma rows of the same screen row repeat the first, which was computed when k was
        // 0.
        if (k > 0) {
          std::memcpy(cb, cb - videoFrame->linesize[1], videoWidth / 2);
          std::memcpy(cr, cr - videoFrame->linesize[2], videoWidth / 2);
          continue;
        }
        for (int cx = 0; cx < videoWidth / 2; ++cx) {
          // The sample covers luma columns 2 * cx and 2 * cx + 1. Were blocks 3 wide, cx = 1 would
          // cover columns 2 and 3, in screen pixels 0 and 1, and mix their colours. The two luma
          // rows are alike, so a mean of two equals the mean of four; the + 1 rounds halves up.
          const Ycc& left = colours[source[2 * cx / blockWidth] & 3];
          const Ycc& right = colours[source[(2 * cx + 1) / blockWidth] & 3];
          cb[cx] = static_cast<std::uint8_t>((left.cb + right.cb + 1) / 2);
          cr[cx] = static_cast<std::uint8_t>((left.cr + right.cr + 1) / 2);
        }
      }
    }
    shownConverted = true;
  }

  // Encode the shown picture for every frame before this one.
  void videoUntil(std::int64_t frame) {
    // The bound is exclusive: with 10 frames written, a bound of 13 encodes 10, 11 and 12. A bound
    // already reached encodes nothing, so a picture replaced within its own starting frame never
    // appears.
    for (; framesWritten < frame; ++framesWritten) {
      if (!shownConverted) convert();
      videoFrame->pts = framesWritten;
      check(avcodec_send_frame(video, videoFrame), "encoding");
      drain(video, videoStream);
    }
  }

  // Render the tones up to this sample and encode the whole frames of sound.
  void audioUntil(std::int64_t sample, bool last) {
    // The count of samples rendered since the start, encoded or waiting. The synth continues from
    // there, and a time already covered renders nothing.
    const std::int64_t have = samplesEncoded + static_cast<std::int64_t>(samples.size());
    if (sample > have) {
      const std::size_t old = samples.size();
      samples.resize(old + static_cast<std::size_t>(sample - have));
      synth.render(samples.data() + old, samples.size() - old);
    }
    // A frame_size of 0 means the encoder takes frames of any length, so 1024 is used.
    const auto frameSize = static_cast<std::size_t>(audio->frame_size > 0 ? audio->frame_size : 1024);
    const bool shortLast = (audio->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME) != 0;
    std::size_t used = 0;
    while (samples.size() - used >= frameSize || (last && used < samples.size())) {
      std::size_t count = std::min(frameSize, samples.size() - used);
      // On the last call the remainder is sent too, filled up with silence if the encoder takes
      // only full frames: 300 samples left of 1024 get 724 zeros.
      const std::size_t padded = count < frameSize && !shortLast ? frameSize : count;
      // Drops the last buffer, which the encoder may still hold, and clears the fields. They must
      // be set again before av_frame_get_buffer, which sizes the new buffer from them.
      av_frame_unref(audioFrame);
      audioFrame->format = audio->sample_fmt;
      audioFrame->sample_rate = audioSampleRate;
      check(av_channel_layout_copy(&audioFrame->ch_layout, &audio->ch_layout), "sound");
      audioFrame->nb_samples = static_cast<int>(padded);
      check(av_frame_get_buffer(audioFrame, 0), "sound");
      auto* out = reinterpret_cast<float*>(audioFrame->data[0]);
      std::memcpy(out, samples.data() + used, count * sizeof(float));
      std::fill(out + count, out + padded, 0.0f);
      audioFrame->pts = samplesEncoded;
      check(avcodec_send_frame(audio, audioFrame), "encoding");
      drain(audio, audioStream);
      samplesEncoded += static_cast<std::int64_t>(count);
      used += count;
    }
    // Less than a frame's worth stays at the front for the next call.
    samples.erase(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(used));
  }

  // The sample at a program time, rounded down.
  static std::int64_t sampleAt(std::int64_t us) { return us / 1000 * 48 + us % 1000 * 48 / 1000; }
  // sampleAt has 48 samples to the millisecond written into it, splitting off whole milliseconds
  // to keep the products small: 1 234 567 us gives 59 232 + 27 = 59 259.
  static_assert(audioSampleRate == 48'000);

  void flush(AVCodecContext* context, AVStream* stream) {
    // A null frame tells the encoder that no more input comes, so drain then runs to the end of
    // its packets. Nothing can be sent to it afterwards.
    check(avcodec_send_frame(context, nullptr), "encoding");
    drain(context, stream);
  }
};

VideoExport::VideoExport(const std::string& path) : encoder_(std::make_unique<Encoder>(path)) {
  av_log_set_level(AV_LOG_ERROR);
  // Run once encoder_ owns the Encoder, so an exception from here still frees whatever was opened.
  encoder_->open();
}

VideoExport::~VideoExport() = default;

void VideoExport::picture(const Pixels& pixels, std::int64_t atUs) {
  Encoder& e = *encoder_;
  // The old picture is encoded up to the new one's first frame before shown is replaced. For a
  // picture at 100 000 us that is normally frame 7, as frame 6 falls exactly on that time and
  // still shows the old one.
  e.videoUntil(e.frames.start(atUs));
  if (pixels != e.shown) {
    e.shown = pixels;
    e.shownConverted = false;
  }
  // Sound keeps pace even through silence, so the interleaving muxer need not hold back many video
  // packets waiting for it.
  e.audioUntil(Encoder::sampleAt(atUs), false);
}

void VideoExport::tone(int frequencyHz, std::int64_t startUs, std::int64_t durationUs) {
  Encoder& e = *encoder_;
  e.audioUntil(Encoder::sampleAt(startUs), false);
  // Start and length keep their fractions of a sample, 10 us being 0.48 of one, so that rounding
  // does not add up over a run of tones.
  const double start = static_cast<double>(startUs) * audioSampleRate / 1e6;
  const double length = static_cast<double>(durationUs) * audioSampleRate / 1e6;
  if (!e.synth.schedule(timerFrequencyHz(frequencyHz), start, length, joinSamples)) {
    // The queue holds tones not yet rendered; render up to the tone to make room.
    e.audioUntil(static_cast<std::int64_t>(std::ceil(e.synth.lastEnd())), false);
    e.synth.schedule(timerFrequencyHz(frequencyHz), start, length, joinSamples);
  }
}

// The order matters: the last picture and all the sound go in first, then both encoders are
// flushed, and only then can the trailer be written. The avio_flush moves what io still buffers
// into memory, without which the file would lack its end.
void VideoExport::finish(std::int64_t endUs) {
  Encoder& e = *encoder_;
  e.videoUntil(e.frames.start(endUs));
  e.audioUntil(Encoder::sampleAt(endUs), true);
  e.flush(e.video, e.videoStream);
  e.flush(e.audio, e.audioStream);
  e.check(av_write_trailer(e.format), "the index");
  avio_flush(e.io);
  e.file.write(e.memory.bytes);
}

}  // namespace qx::headless
