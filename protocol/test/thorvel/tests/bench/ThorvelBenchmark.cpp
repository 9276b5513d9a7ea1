// Draws, blocks and bytes per second of libthorvel's generators, ciphers and digests, with
// the standard library's Mersenne Twister as the yardstick of the fast generator.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "BuildTypeContext.h"
#include "Thorvel.h"

namespace {

void BM_RandomRand(benchmark::State& state) {
    Tarvinox::Random random;
    random.Init();
    for (auto _ : state) benchmark::DoNotOptimize(random.Rand());
}

void BM_MersenneTwister(benchmark::State& state) {
    std::mt19937 twister(std::random_device{}());
    for (auto _ : state) benchmark::DoNotOptimize(twister());
}

void BM_PrngWord(benchmark::State& state) {
    Tarvinox::PRNG prng;
    unsigned int word = 0;
    for (auto _ : state) {
        prng.GetRandomWord(&word);
        benchmark::DoNotOptimize(word);
    }
}

template <class T>
void BM_EncryptBlock(benchmark::State& state) {
    T cipher;
    const std::vector<unsigned char> key(32, 0x5A);
    cipher.SetKey(key.data());
    unsigned char block[16] = {};
    for (auto _ : state) {
        cipher.Encrypt(block, block);
        benchmark::DoNotOptimize(block);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * cipher.BlockSize());
}

template <class T>
void BM_HashKilobyte(benchmark::State& state) {
    T digest;
    const std::vector<unsigned char> message(1024, 'a');
    for (auto _ : state) digest.HashBuf(message.data(), static_cast<unsigned int>(message.size()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 1024);
}

}  // namespace

BENCHMARK(BM_RandomRand);
BENCHMARK(BM_MersenneTwister);
BENCHMARK(BM_PrngWord);
BENCHMARK_TEMPLATE(BM_EncryptBlock, Tarvinox::DES);
BENCHMARK_TEMPLATE(BM_EncryptBlock, Tarvinox::DES3CBC);
BENCHMARK_TEMPLATE(BM_EncryptBlock, Tarvinox::AES256CBC);
BENCHMARK_TEMPLATE(BM_HashKilobyte, Tarvinox::MD5);
BENCHMARK_TEMPLATE(BM_HashKilobyte, Tarvinox::SHA256);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    zqtest::addBuildTypeContext();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
