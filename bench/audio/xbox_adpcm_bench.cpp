// Decoding 4 MB of stereo Xbox ADPCM: our decoder against libavcodec's IMA
// ADPCM (WAV) decoder fed the same 72-byte blocks, in alternating chunks of
// one run. libavcodec expands nibbles with a multiply instead of the
// shift-add (some samples differ by a few units) but does the same work per
// block. Reported: ns per block of each and the ratio ours / libavcodec
// (target: at most 1).
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
}

#include "audio/xbox_adpcm.h"
#include "support/compare_in_chunks.h"

namespace {

constexpr int32_t kChannels = 2;
constexpr uint32_t kBlockBytes = kXboxAdpcmBlockBytes * kChannels;
constexpr uint32_t kBlocks = (4u << 20) / kBlockBytes;
constexpr uint32_t kBytes = kBlocks * kBlockBytes;

// Random blocks with valid step indices.
std::vector<uint8_t> MakeData() {
    std::mt19937 random(1);
    std::vector<uint8_t> data(kBytes);
    for (uint8_t& byte : data) byte = static_cast<uint8_t>(random());
    for (uint32_t b = 0; b < kBlocks; ++b)
        for (int32_t c = 0; c < kChannels; ++c) {
            data[b * kBlockBytes + 4 * c + 2] = static_cast<uint8_t>(random() % 89);
            data[b * kBlockBytes + 4 * c + 3] = 0;
        }
    return data;
}

struct Reference {
    AVCodecContext* context = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;

    bool Open() {
        av_log_set_level(AV_LOG_ERROR); // it notes once that a packet holds many blocks
        const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_ADPCM_IMA_WAV);
        if (!codec) return false;
        context = avcodec_alloc_context3(codec);
        av_channel_layout_default(&context->ch_layout, kChannels);
        context->sample_rate = 44100;
        context->block_align = kBlockBytes;
        context->bits_per_coded_sample = 4;
        packet = av_packet_alloc();
        frame = av_frame_alloc();
        return avcodec_open2(context, codec, nullptr) == 0;
    }
    ~Reference() {
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&context);
    }
    // Decodes all of `data` (one packet; the decoder takes a block per
    // frame). The samples it produced.
    int64_t Decode(std::vector<uint8_t>& data) {
        packet->data = data.data();
        packet->size = static_cast<int>(data.size());
        int64_t samples = 0;
        if (avcodec_send_packet(context, packet) < 0) return -1;
        while (avcodec_receive_frame(context, frame) == 0) samples += frame->nb_samples;
        return samples;
    }
};

void OursAgainstLibavcodec(benchmark::State& state) {
    std::vector<uint8_t> data = MakeData();
    std::vector<uint8_t> out(XboxAdpcmDecodedSize(kBytes, kChannels));
    Reference reference;
    if (!reference.Open()) return state.SkipWithError("libavcodec has no IMA ADPCM WAV decoder");
    // Both produce every frame of every block.
    if (reference.Decode(data) != int64_t(kBlocks) * kXboxAdpcmBlockFrames)
        return state.SkipWithError("libavcodec decoded another number of samples");
    CompareInChunks(
        state, kBlocks, "ours",
        [&] {
            return Seconds([&] {
                benchmark::DoNotOptimize(DecodeXboxAdpcm(data.data(), kBytes, kChannels, out.data()));
                benchmark::ClobberMemory();
            });
        },
        "libavcodec", [&] { return Seconds([&] { benchmark::DoNotOptimize(reference.Decode(data)); }); });
}

BENCHMARK(OursAgainstLibavcodec)
    ->Name("XboxAdpcm/decode_4MB_stereo")
    ->Iterations(30)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
