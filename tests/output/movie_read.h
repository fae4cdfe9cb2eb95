// Reading a movie back in a test: every frame through the file's own decoder, turned
// into packed RGB with its time in seconds. Uses the FFmpeg libraries the engine links;
// the tests compare what it gives with what they wrote.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

// A movie as its decoder gives it back: each frame in packed RGB and its time; no
// frames when the file cannot be read.
struct movie_decoded {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<std::vector<uint8_t>> frames;
  std::vector<double> seconds;
};

inline void movie_read_frame(AVFrame* frame, AVStream* stream, movie_decoded* movie) {
  SwsContext* scale = sws_getContext(frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                     frame->width, frame->height, AV_PIX_FMT_RGB24,
                                     SWS_POINT | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr, nullptr);
  ASSERT_NE(scale, nullptr);
  if (frame->colorspace != AVCOL_SPC_UNSPECIFIED && frame->colorspace != AVCOL_SPC_RGB) {
    const int* table = sws_getCoefficients(frame->colorspace);
    sws_setColorspaceDetails(scale, table, frame->color_range == AVCOL_RANGE_JPEG, table, 1, 0, 1 << 16, 1 << 16);
  }
  std::vector<uint8_t> rgb(static_cast<size_t>(frame->width) * frame->height * 3);
  uint8_t* planes[1] = {rgb.data()};
  const int strides[1] = {3 * frame->width};
  sws_scale(scale, frame->data, frame->linesize, 0, frame->height, planes, strides);
  sws_freeContext(scale);
  movie->width = frame->width;
  movie->height = frame->height;
  movie->frames.push_back(rgb);
  movie->seconds.push_back(static_cast<double>(frame->best_effort_timestamp) * av_q2d(stream->time_base));
}

inline movie_decoded movie_read(const std::filesystem::path& path) {
  movie_decoded movie;
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return movie;
  avformat_find_stream_info(format, nullptr);
  const int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (index >= 0) {
    AVStream* stream = format->streams[index];
    AVCodecContext* codec = avcodec_alloc_context3(avcodec_find_decoder(stream->codecpar->codec_id));
    avcodec_parameters_to_context(codec, stream->codecpar);
    avcodec_open2(codec, codec->codec, nullptr);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    auto receive = [&] {
      while (avcodec_receive_frame(codec, frame) == 0) {
        movie_read_frame(frame, stream, &movie);
        av_frame_unref(frame);
      }
    };
    while (av_read_frame(format, packet) >= 0) {
      if (packet->stream_index == index) avcodec_send_packet(codec, packet);
      av_packet_unref(packet);
      receive();
    }
    avcodec_send_packet(codec, nullptr);
    receive();
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
  }
  avformat_close_input(&format);
  return movie;
}
