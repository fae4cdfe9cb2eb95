// The movie writer: GIF through movie_gif.h, the video kinds through the FFmpeg
// libraries (one encoder and one muxer a movie), a temporary file beside the target
// renamed at the end, and the side-by-side frame of the two views. What is drawn and
// when a frame is taken belong to the callers.
#include "output/movie.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "files/temporary.h"
#include "output/movie_gif.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

// What each kind is made of: the muxer, the encoder, the pixels it is given and the
// name a message uses (GIF has no muxer or encoder of FFmpeg's). Indexed by movie_kind.
struct movie_format {
  const char* extension;
  const char* muxer;
  const char* encoder;
  AVPixelFormat pixels;
  const char* name;
};

static const movie_format movie_formats[] = {
    {".gif", nullptr, nullptr, AV_PIX_FMT_PAL8, "GIF"},
    {".mkv", "matroska", "ffv1", AV_PIX_FMT_BGR0, "FFV1"},
    {".mp4", "mp4", "libx264", AV_PIX_FMT_YUV420P, "H.264"},
    {".webm", "webm", "libvpx-vp9", AV_PIX_FMT_YUV420P, "VP9"},
};
constexpr int32_t MOVIE_KINDS = sizeof movie_formats / sizeof movie_formats[0];

struct movie_writer {
  FILE* file;  // GIF only: the temporary, open
  movie_gif* gif;
  AVFormatContext* format;
  AVCodecContext* codec;
  AVStream* stream;
  AVFrame* frame;  // the encoder's input
  AVPacket* packet;
  SwsContext* scale;  // RGB to YUV, for H.264 and VP9 only
  uint8_t* rgb;       // one packed RGB frame, for H.264 and VP9 only
  int64_t frames;
  int32_t width;
  int32_t height;
  movie_kind kind;
  std::string target;
  std::string temporary;       // its path, empty once renamed (or before it was made)
  std::string temporary_name;  // its name within `folder`
  int folder = -1;             // the target's folder, open while the temporary is listed
  int32_t slot = -1;           // the temporary's entry in the list the signal handler empties
};

static void movie_say(char* error, size_t error_size, const char* format, ...) {
  if (error == nullptr || error_size == 0) return;
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(error, error_size, format, arguments);
  va_end(arguments);
}

static std::string movie_reason(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE];
  av_strerror(code, text, sizeof text);
  return text;
}

movie_kind movie_kind_of(const char* path) {
  if (path == nullptr) return MOVIE_UNKNOWN;
  const char* dot = std::strrchr(path, '.');
  const char* slash = std::strrchr(path, '/');
  if (dot == nullptr || (slash != nullptr && dot < slash)) return MOVIE_UNKNOWN;
  for (int32_t k = 0; k < MOVIE_KINDS; k++)
    if (strcasecmp(dot, movie_formats[k].extension) == 0) return static_cast<movie_kind>(k);
  return MOVIE_UNKNOWN;
}

// Frees everything the writer holds and removes the temporary file when it is still
// there (after a rename it is not).
static void movie_free(movie_writer* w) {
  movie_gif_free(w->gif);
  if (w->file != nullptr) std::fclose(w->file);
  if (w->format != nullptr) {
    if (w->format->pb != nullptr) avio_closep(&w->format->pb);
    avformat_free_context(w->format);
  }
  avcodec_free_context(&w->codec);
  av_frame_free(&w->frame);
  av_packet_free(&w->packet);
  sws_freeContext(w->scale);
  std::free(w->rgb);
  if (w->folder >= 0) {
    if (!w->temporary.empty()) unlinkat(w->folder, w->temporary_name.c_str(), 0);
    file_temporary_release(w->slot);  // before the folder closes: the handler uses it
    close(w->folder);
  }
  delete w;
}

// Mode of the finished movie: that of the file it replaces, else 0666 less the umask.
static mode_t movie_mode(const std::string& target) {
  struct stat st;
  if (stat(target.c_str(), &st) == 0) return st.st_mode & 07777;
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

static std::string movie_folder(const std::string& target) {
  const size_t slash = target.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return target.substr(0, slash);
}

// Checks the target and reserves the temporary name beside it; false with the reason.
static bool movie_place(movie_writer* w, const char* path, char* error, size_t error_size) {
  struct stat st;
  if (stat(path, &st) == 0 && S_ISDIR(st.st_mode)) {
    movie_say(error, error_size, "%s is a folder, not a movie file", path);
    return false;
  }
  w->target = path;
  char resolved[PATH_MAX];
  if (realpath(path, resolved) != nullptr) w->target = resolved;  // replace a linked file, not the link
  // The temporary is one of the writers' hidden temporaries: listed for the signal
  // handler while it lives, and removed by a later run for the same target when a
  // killed run left it behind.
  const std::string folder = movie_folder(w->target);
  const size_t slash = w->target.rfind('/');
  const std::string name = slash == std::string::npos ? w->target : w->target.substr(slash + 1);
  w->folder = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  int fd = -1;
  if (w->folder >= 0) {
    file_temporary_remove_stale(w->folder, name);
    fd = file_temporary_create(w->folder, name, &w->temporary_name, &w->slot);
  }
  if (fd < 0) {
    const int cause = errno;
    if (cause == ENOENT || cause == ENOTDIR)
      movie_say(error, error_size, "the folder %s does not exist", folder.c_str());
    else
      movie_say(error, error_size, "cannot write a movie in %s: %s", folder.c_str(), std::strerror(cause));
    return false;
  }
  w->temporary = (folder == "/" ? "" : folder) + "/" + w->temporary_name;
  const bool moded = fchmod(fd, movie_mode(w->target)) == 0;
  close(fd);
  if (!moded) {
    movie_say(error, error_size, "cannot write a movie in %s: %s", movie_folder(w->target).c_str(),
              std::strerror(errno));
    return false;
  }
  return true;
}

// The encoder's settings for each kind. H.264 and VP9 are set for pictures with
// large flat areas and sharp edges, and tagged as BT.709 limited-range video (what
// the converter in movie_scale makes of the RGB).
static void movie_settings(movie_writer* w, AVDictionary** options) {
  AVCodecContext* c = w->codec;
  switch (w->kind) {
    case MOVIE_GIF: break;
    case MOVIE_FFV1:
      av_dict_set(options, "level", "3", 0);     // version 3 encodes slices on several threads
      av_dict_set(options, "slicecrc", "1", 0);  // each slice checked on reading
      c->thread_count = 0;
      break;
    case MOVIE_H264:
      av_dict_set(options, "preset", "medium", 0);
      av_dict_set(options, "tune", "animation", 0);
      av_dict_set(options, "crf", "18", 0);
      c->thread_count = 0;
      break;
    case MOVIE_VP9:
      av_dict_set(options, "deadline", "good", 0);
      av_dict_set(options, "cpu-used", "4", 0);
      av_dict_set(options, "crf", "24", 0);
      av_dict_set(options, "row-mt", "1", 0);
      c->bit_rate = 0;  // quality alone decides the size
      c->thread_count = 0;
      break;
    case MOVIE_UNKNOWN: break;
  }
  if (w->kind == MOVIE_H264 || w->kind == MOVIE_VP9) {
    c->gop_size = 10 * c->framerate.num;  // a key frame every ten seconds for seeking
    c->color_range = AVCOL_RANGE_MPEG;
    c->colorspace = AVCOL_SPC_BT709;
    c->color_primaries = AVCOL_PRI_BT709;
    c->color_trc = AVCOL_TRC_IEC61966_2_1;
  }
}

// Opens the encoder, the converter for the YUV kinds and the output; false with the
// reason.
static bool movie_start(movie_writer* w, int32_t fps, char* error, size_t error_size) {
  const movie_format& f = movie_formats[w->kind];
  if (w->kind == MOVIE_GIF) {
    w->file = std::fopen(w->temporary.c_str(), "wb");
    if (w->file != nullptr) w->gif = movie_gif_open(w->file, w->width, w->height, fps);
    if (w->gif == nullptr) {
      movie_say(error, error_size, "cannot write %s: %s", w->temporary.c_str(),
                w->file == nullptr ? std::strerror(errno) : "no memory");
      return false;
    }
    return true;
  }
  const AVCodec* encoder = avcodec_find_encoder_by_name(f.encoder);
  if (encoder == nullptr) {
    movie_say(error, error_size, "this build has no %s encoder (%s)", f.name, f.encoder);
    return false;
  }
  const std::string url = "file:" + w->temporary;  // a ':' in the name is not a protocol
  int code = avformat_alloc_output_context2(&w->format, nullptr, f.muxer, url.c_str());
  w->codec = avcodec_alloc_context3(encoder);
  w->frame = av_frame_alloc();
  w->packet = av_packet_alloc();
  if (code < 0 || w->codec == nullptr || w->frame == nullptr || w->packet == nullptr) {
    movie_say(error, error_size, "cannot start a %s movie: %s", f.name,
              movie_reason(code < 0 ? code : AVERROR(ENOMEM)).c_str());
    return false;
  }
  AVCodecContext* c = w->codec;
  c->width = w->width;
  c->height = w->height;
  c->pix_fmt = f.pixels;
  c->time_base = AVRational{1, fps};
  c->framerate = AVRational{fps, 1};
  c->sample_aspect_ratio = AVRational{1, 1};
  if (w->format->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  AVDictionary* options = nullptr;
  movie_settings(w, &options);
  code = avcodec_open2(c, encoder, &options);
  av_dict_free(&options);
  if (code < 0) {
    movie_say(error, error_size, "the %s encoder does not start: %s", f.name, movie_reason(code).c_str());
    return false;
  }
  w->frame->format = c->pix_fmt;
  w->frame->width = c->width;
  w->frame->height = c->height;
  if ((code = av_frame_get_buffer(w->frame, 0)) < 0) {
    movie_say(error, error_size, "cannot start a %s movie: %s", f.name, movie_reason(code).c_str());
    return false;
  }
  if (f.pixels == AV_PIX_FMT_YUV420P) {
    w->rgb = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(w->width) * w->height * 3));
    w->scale = sws_getContext(w->width, w->height, AV_PIX_FMT_RGB24, w->width, w->height, AV_PIX_FMT_YUV420P,
                              SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INP, nullptr, nullptr, nullptr);
    if (w->rgb == nullptr || w->scale == nullptr) {
      movie_say(error, error_size, "cannot start a %s movie: no memory for the colour converter", f.name);
      return false;
    }
    const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
    sws_setColorspaceDetails(w->scale, bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
  }
  w->stream = avformat_new_stream(w->format, nullptr);
  if (w->stream == nullptr || (code = avcodec_parameters_from_context(w->stream->codecpar, c)) < 0) {
    movie_say(error, error_size, "cannot start a %s movie: %s", f.name,
              movie_reason(code < 0 ? code : AVERROR(ENOMEM)).c_str());
    return false;
  }
  w->stream->time_base = c->time_base;
  w->stream->avg_frame_rate = c->framerate;
  if ((code = avio_open(&w->format->pb, url.c_str(), AVIO_FLAG_WRITE)) < 0) {
    movie_say(error, error_size, "cannot write %s: %s", w->temporary.c_str(), movie_reason(code).c_str());
    return false;
  }
  AVDictionary* muxing = nullptr;
  if (w->kind == MOVIE_H264) av_dict_set(&muxing, "movflags", "+faststart", 0);  // playable while it downloads
  code = avformat_write_header(w->format, &muxing);
  av_dict_free(&muxing);
  if (code < 0) {
    movie_say(error, error_size, "cannot write %s: %s", w->temporary.c_str(), movie_reason(code).c_str());
    return false;
  }
  return true;
}

int32_t movie_open(movie_writer** writer, const char* path, int32_t width, int32_t height, int32_t fps, char* error,
                   size_t error_size) {
  if (writer == nullptr) return -1;
  *writer = nullptr;
  if (path == nullptr || *path == 0) {
    movie_say(error, error_size, "no movie file named");
    return -1;
  }
  const movie_kind kind = movie_kind_of(path);
  if (kind == MOVIE_UNKNOWN) {
    movie_say(error, error_size, "%s: a movie file ends in .gif, .mkv, .mp4 or .webm", path);
    return -1;
  }
  if (width < MOVIE_SIZE_MIN || height < MOVIE_SIZE_MIN || width > MOVIE_SIZE_MAX || height > MOVIE_SIZE_MAX) {
    movie_say(error, error_size, "a movie frame of %d x %d pixels is outside %d .. %d", width, height, MOVIE_SIZE_MIN,
              MOVIE_SIZE_MAX);
    return -1;
  }
  if ((kind == MOVIE_H264 || kind == MOVIE_VP9) && (width % 2 != 0 || height % 2 != 0)) {
    movie_say(error, error_size, "a %s movie needs an even width and height, not %d x %d", movie_formats[kind].name,
              width, height);
    return -1;
  }
  const int32_t fastest = kind == MOVIE_GIF ? MOVIE_GIF_FPS_MAX : MOVIE_FPS_MAX;
  if (fps < MOVIE_FPS_MIN || fps > fastest) {
    movie_say(error, error_size, "%d frames a second is outside %d .. %d for a %s movie", fps, MOVIE_FPS_MIN, fastest,
              movie_formats[kind].name);
    return -1;
  }
  av_log_set_level(AV_LOG_ERROR);  // the encoders' notes on every start are not for the user
  movie_writer* w = new movie_writer{};
  w->width = width;
  w->height = height;
  w->kind = kind;
  if (!movie_place(w, path, error, error_size) || !movie_start(w, fps, error, error_size)) {
    movie_free(w);
    return -1;
  }
  *writer = w;
  return 0;
}

// Takes every packet the encoder has ready and hands it to the muxer; false with the
// reason. `flushing` accepts the end of the stream as done.
static bool movie_drain(movie_writer* w, bool flushing, char* error, size_t error_size) {
  for (;;) {
    int code = avcodec_receive_packet(w->codec, w->packet);
    if (code == AVERROR(EAGAIN) || (flushing && code == AVERROR_EOF)) return true;
    if (code < 0) {
      movie_say(error, error_size, "the %s encoder failed: %s", movie_formats[w->kind].name,
                movie_reason(code).c_str());
      return false;
    }
    if (w->packet->duration == 0) w->packet->duration = 1;  // the GIF muxer turns it into the last delay
    av_packet_rescale_ts(w->packet, w->codec->time_base, w->stream->time_base);
    w->packet->stream_index = w->stream->index;
    code = av_interleaved_write_frame(w->format, w->packet);  // takes the packet's data, leaves it blank
    if (code < 0) {
      movie_say(error, error_size, "cannot write %s: %s", w->temporary.c_str(), movie_reason(code).c_str());
      return false;
    }
  }
}

// Fills the encoder's frame from indices and palette in the pixels the encoder takes.
static void movie_fill(movie_writer* w, const uint8_t* pixels, const uint8_t* palette_rgb) {
  AVFrame* f = w->frame;
  const size_t width = static_cast<size_t>(w->width);
  if (w->kind == MOVIE_GIF) {
    for (int32_t y = 0; y < w->height; y++) std::memcpy(f->data[0] + y * f->linesize[0], pixels + y * width, width);
    uint32_t* colours = reinterpret_cast<uint32_t*>(f->data[1]);
    for (int32_t i = 0; i < 256; i++)
      colours[i] = 0xFF000000u | static_cast<uint32_t>(palette_rgb[3 * i]) << 16 |
                   static_cast<uint32_t>(palette_rgb[3 * i + 1]) << 8 | palette_rgb[3 * i + 2];
    return;
  }
  if (w->kind == MOVIE_FFV1) {
    for (int32_t y = 0; y < w->height; y++) {
      uint8_t* row = f->data[0] + y * f->linesize[0];
      const uint8_t* in = pixels + y * width;
      for (size_t x = 0; x < width; x++) {
        const uint8_t* colour = palette_rgb + 3 * in[x];
        row[4 * x] = colour[2];
        row[4 * x + 1] = colour[1];
        row[4 * x + 2] = colour[0];
        row[4 * x + 3] = 0;
      }
    }
    return;
  }
  const size_t count = width * static_cast<size_t>(w->height);
  for (size_t i = 0; i < count; i++) std::memcpy(w->rgb + 3 * i, palette_rgb + 3 * pixels[i], 3);
  const uint8_t* planes[1] = {w->rgb};
  const int strides[1] = {static_cast<int>(3 * width)};
  sws_scale(w->scale, planes, strides, 0, w->height, f->data, f->linesize);
}

int32_t movie_frame(movie_writer* writer, const uint8_t* pixels, const uint8_t* palette_rgb, char* error,
                    size_t error_size) {
  if (writer == nullptr || pixels == nullptr || palette_rgb == nullptr) {
    movie_say(error, error_size, "no movie, pixels or palette given");
    return -1;
  }
  if (writer->kind == MOVIE_GIF) {
    if (movie_gif_frame(writer->gif, pixels, palette_rgb) != 0) {
      movie_say(error, error_size, "cannot write %s: %s", writer->temporary.c_str(), std::strerror(errno));
      return -1;
    }
    writer->frames++;
    return 0;
  }
  int code = av_frame_make_writable(writer->frame);  // the encoder may still hold the last one
  if (code < 0) {
    movie_say(error, error_size, "no memory for a movie frame: %s", movie_reason(code).c_str());
    return -1;
  }
  movie_fill(writer, pixels, palette_rgb);
  writer->frame->pts = writer->frames;
  code = avcodec_send_frame(writer->codec, writer->frame);
  if (code < 0) {
    movie_say(error, error_size, "the %s encoder failed: %s", movie_formats[writer->kind].name,
              movie_reason(code).c_str());
    return -1;
  }
  if (!movie_drain(writer, false, error, error_size)) return -1;
  writer->frames++;
  return 0;
}

int64_t movie_frames(const movie_writer* writer) { return writer == nullptr ? 0 : writer->frames; }

const char* movie_temporary(const movie_writer* writer) {
  return writer == nullptr ? nullptr : writer->temporary.c_str();
}

// Puts the finished temporary on the disk before it takes the target's name, so that
// a crash never leaves a short movie under the name.
static bool movie_sync(const std::string& temporary) {
  const int fd = open(temporary.c_str(), O_RDONLY);
  if (fd < 0) return false;
  const bool synced = fsync(fd) == 0;
  const int saved = errno;
  close(fd);
  errno = saved;
  return synced;
}

int32_t movie_close(movie_writer* writer, char* error, size_t error_size) {
  if (writer == nullptr) {
    movie_say(error, error_size, "no movie given");
    return -1;
  }
  movie_writer* w = writer;
  bool ok = true;
  if (w->frames == 0) {
    movie_say(error, error_size, "a movie of no frames is not made: %s", w->target.c_str());
    ok = false;
  }
  if (ok && w->kind == MOVIE_GIF) {
    const int32_t ended = movie_gif_close(w->gif);
    w->gif = nullptr;
    const int closed = std::fclose(w->file);
    w->file = nullptr;
    if (ended != 0 || closed != 0)
      movie_say(error, error_size, "cannot finish %s: %s", w->temporary.c_str(), std::strerror(errno));
    ok = ended == 0 && closed == 0;
  } else if (ok) {
    const int code = avcodec_send_frame(w->codec, nullptr);
    ok = code >= 0 && movie_drain(w, true, error, error_size);
    if (code < 0)
      movie_say(error, error_size, "the %s encoder failed: %s", movie_formats[w->kind].name,
                movie_reason(code).c_str());
  }
  if (ok && w->format != nullptr) {
    const int code = av_write_trailer(w->format);
    if (code < 0)
      movie_say(error, error_size, "cannot finish %s: %s", w->temporary.c_str(), movie_reason(code).c_str());
    ok = code >= 0;
  }
  if (ok && w->format != nullptr) {
    const int code = avio_closep(&w->format->pb);  // reports a write that failed on the way
    if (code < 0)
      movie_say(error, error_size, "cannot finish %s: %s", w->temporary.c_str(), movie_reason(code).c_str());
    ok = code >= 0;
  }
  if (ok && !movie_sync(w->temporary)) {
    movie_say(error, error_size, "cannot finish %s: %s", w->temporary.c_str(), std::strerror(errno));
    ok = false;
  }
  if (ok && rename(w->temporary.c_str(), w->target.c_str()) != 0) {
    movie_say(error, error_size, "cannot put the movie at %s: %s", w->target.c_str(), std::strerror(errno));
    ok = false;
  }
  if (ok) w->temporary.clear();  // renamed: nothing left to remove
  movie_free(w);
  return ok ? 0 : -1;
}

void movie_abort(movie_writer* writer) {
  if (writer != nullptr) movie_free(writer);
}

void movie_palette(const uint16_t* palette16, uint8_t* palette_rgb) {
  for (int32_t i = 0; i < 768; i++) palette_rgb[i] = static_cast<uint8_t>(palette16[i] >> 8);
}

uint8_t movie_black(const uint8_t* palette_rgb) {
  uint8_t darkest = 0;
  uint32_t least = UINT32_MAX;
  for (uint32_t i = 0; i < 256; i++) {
    const uint32_t sum = uint32_t{palette_rgb[3 * i]} + palette_rgb[3 * i + 1] + palette_rgb[3 * i + 2];
    if (sum < least) {
      least = sum;
      darkest = static_cast<uint8_t>(i);
    }
  }
  return darkest;
}

// The views' sizes in the side-by-side frame.
constexpr size_t MOVIE_TERRAIN = 512;
constexpr size_t MOVIE_MAP = 256;
static_assert(MOVIE_TERRAIN + MOVIE_MAP == MOVIE_BOTH_WIDTH && MOVIE_TERRAIN == MOVIE_BOTH_HEIGHT,
              "the terrain view fills the height, the map view the rest of the width");

void movie_both(const uint8_t* terrain, const uint8_t* map, uint8_t fill, uint8_t* both) {
  std::memset(both, fill, static_cast<size_t>(MOVIE_BOTH_WIDTH) * MOVIE_BOTH_HEIGHT);
  for (size_t y = 0; y < MOVIE_TERRAIN; y++)
    std::memcpy(both + y * MOVIE_BOTH_WIDTH, terrain + y * MOVIE_TERRAIN, MOVIE_TERRAIN);
  for (size_t y = 0; y < MOVIE_MAP; y++)
    std::memcpy(both + y * MOVIE_BOTH_WIDTH + MOVIE_TERRAIN, map + y * MOVIE_MAP, MOVIE_MAP);
}
