// Decoding one read answer of 125 registers into 125 slots, into the store and into a sink that
// only keeps the last value; regbridge-lw's decoding of the same answer into the store.
#include <benchmark/benchmark.h>

#include <QByteArray>
#include <type_traits>

#include "bench_config.h"
#include "modbus/decode.h"
#include "modbus/lw_decode.h"
#include "platform/shared_section.h"
#include "rtdb/rtdb_view.h"

namespace {

// The most registers one Modbus read may ask for; their 250 data bytes still fit the one-byte
// count.
constexpr int kRegisters = 125;

struct Answer {
    PollRequest request;
    QByteArray frame;
};

// One slot per register, of the given type, scaled and limited as in the field.
Answer answerOf(DataTypeCode type, int step)
{
    Answer a;
    a.request.reg = RegHolding;
    a.request.quantity = kRegisters;
    // Only whole values get a slot. Step 1 gives 125 slots; step 2 gives offsets 0 to 122, so 62
    // slots, because 124 + 2 exceeds 125 and the last register stays unused.
    for (int offset = 0; offset + step <= kRegisters; offset += step) {
        PollSlot slot;
        slot.dtypeCode = type;
        slot.offset = offset;
        slot.index = offset;
        slot.k = 0.1;
        slot.zero = -5;
        slot.max = Limit::fromText("5000");
        slot.min = Limit::fromText("-5000");
        a.request.slotList << slot;
    }
    // Keeps the seven-byte TCP header, function code 3 and a place for the byte count, which the
    // next line sets to 250.
    a.frame = QByteArray::fromHex("000000000006010300FA").left(9);
    a.frame[8] = char(2 * kRegisters);
    // Register i gets high byte i and low byte i * 7 modulo 256, so register 40 is 0x2818. The
    // frame ends up 9 + 250 = 259 bytes long.
    for (int i = 0; i < kRegisters; ++i)
        a.frame += char(i) + QByteArray(1, char(i * 7));
    return a;
}

// The same request as regbridge-lw plans it.
lw::PollRequest lwRequestOf(const Answer& a)
{
    lw::PollRequest request;
    request.regCode = a.request.reg;
    request.quantity = a.request.quantity;
    request.slotList = a.request.slotList;
    return request;
}

// The request's type selects the decoder at compile time, so the measured loop holds no extra
// branch.
template <typename Request>
void decodeInto(benchmark::State& state, const Request& request, const QByteArray& answer, const ValueSink& sink)
{
    // Points into the caller's array, which must stay alive and unchanged during the loop.
    const auto* frame = reinterpret_cast<const quint8*>(answer.constData());
    for (auto _ : state) {
        if constexpr (std::is_same_v<Request, lw::PollRequest>)
            lw::decodeResponse(request, frame, answer.size(), sink);
        else
            decodeResponse(request, frame, answer.size(), sink);
    }
    state.counters["slots"] = request.count();
    // Items are decoded values, not registers or frames, so a float pass counts 62 and a word pass
    // 125.
    state.SetItemsProcessed(state.iterations() * request.count());
}

void decodeIntoStore(benchmark::State& state, bool lwBuild)
{
    const QString section = bench::sectionName("decode");
    RtdbView store(section);
    if (!store.attach(1)) {
        state.SkipWithError("no store");
        return;
    }
    // The benchmark's argument is the type code itself; a float spans two registers, hence step 2.
    const Answer a = answerOf(DataTypeCode(state.range(0)), state.range(0) == TypeFloat ? 2 : 1);
    const ValueSink sink = [&store](int index, double value) { store.setValue(0, index, value); };
    if (lwBuild)
        decodeInto(state, lwRequestOf(a), a.frame, sink);
    else
        decodeInto(state, a.request, a.frame, sink);
    // Both store benchmarks use the same section name, so each removes it when done.
    SharedSection::remove(section);
}

void BM_DecodeIntoStore(benchmark::State& state) { decodeIntoStore(state, false); }
BENCHMARK(BM_DecodeIntoStore)->ArgName("type")->Arg(TypeWord)->Arg(TypeFloat);

void BM_LwDecodeIntoStore(benchmark::State& state) { decodeIntoStore(state, true); }
BENCHMARK(BM_LwDecodeIntoStore)->ArgName("type")->Arg(TypeWord)->Arg(TypeFloat);

void BM_DecodeIntoSink(benchmark::State& state)
{
    double last = 0;
    const Answer a = answerOf(TypeWord, 1);
    decodeInto(state, a.request, a.frame, [&last](int, double value) { last = value; });
    // Makes the final value count as used, so the compiler can't drop the sink's writes as dead.
    benchmark::DoNotOptimize(last);
}
BENCHMARK(BM_DecodeIntoSink);

}  // namespace

BENCHMARK_MAIN();
