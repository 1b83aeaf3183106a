// The per-thread batch and the process-wide render-command queue: when a
// batch moves (counted through the enqueue seam), what arrives, in which
// order, and that nothing is lost when a thread ends or an enqueue fails.
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "gpu/render_command_queue.h"
#include "support/log_capture.h"

namespace {

// Every bulk enqueue attempt the seam sees, and how many to fail.
struct EnqueueLog {
    // The hook runs on whichever thread enqueues, so the four-producer test reaches these fields
    // from several threads at once.
    std::mutex mutex;
    std::vector<uint32_t> counts; // per attempt, failed ones included
    uint32_t failuresLeft = 0;
    std::vector<std::vector<uint32_t>> failedValues; // SetRenderState values of each failed attempt
};
EnqueueLog enqueues;

// Returning true lets the enqueue go on, while false makes that attempt fail. Values are copied
// out during the call, because the batch behind the pointer is reused later. The value is read
// through setRenderState whatever the command's type, so an entry for another type holds no
// meaningful number.
bool CountingHook(uint32_t count, const RenderCommand* commands) {
    std::lock_guard lock(enqueues.mutex);
    enqueues.counts.push_back(count);
    if (enqueues.failuresLeft == 0) return true;
    --enqueues.failuresLeft;
    std::vector<uint32_t> values;
    for (uint32_t i = 0; i < count; ++i) values.push_back(commands[i].setRenderState.value);
    enqueues.failedValues.push_back(values);
    return false;
}

// Dequeues with a timeout of 0 until a call returns nothing, so it takes what is queued now and
// does not wait for commands still sitting in a thread's batch.
std::vector<RenderCommand> DrainQueue() {
    std::vector<RenderCommand> all;
    RenderCommand out[kRenderCommandDequeueMax];
    while (uint32_t n = DequeueRenderCommandsTimed(out, 0)) all.insert(all.end(), out, out + n);
    return all;
}

class RenderCommandQueueTest : public testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override {
        // The hook goes first so that the flush is neither counted nor made to fail. The flush has
        // to come before the drain: it moves this thread's leftovers into the process-wide queue,
        // where the next test would otherwise find them.
        SetRenderCommandEnqueueHook(nullptr);
        FlushRenderCommandBatch();
        DrainQueue();
    }

    // An empty batch and queue, and a fresh count of enqueues.
    static void Reset() {
        SetRenderCommandEnqueueHook(nullptr);
        FlushRenderCommandBatch();
        DrainQueue();
        {
            std::lock_guard lock(enqueues.mutex);
            enqueues.counts.clear();
            enqueues.failedValues.clear();
            enqueues.failuresLeft = 0;
        }
        // Installed last, so the flush of an earlier case's leftovers above does not appear in the
        // counts.
        SetRenderCommandEnqueueHook(CountingHook);
    }

    static std::vector<uint32_t> Enqueues() {
        std::lock_guard lock(enqueues.mutex);
        return enqueues.counts;
    }
    // Values run upwards by one, which lets a test read loss and order straight from them. Rows
    // cycle through 57 to 166, so append number 110 (counted from 0) is back at row 57.
    static void AppendStates(uint32_t count, uint32_t firstValue = 0) {
        for (uint32_t i = 0; i < count; ++i) EnqueueRenderState(57 + i % 110, firstValue + i);
    }
    static std::vector<uint32_t> Values(const std::vector<RenderCommand>& commands) {
        std::vector<uint32_t> values;
        for (const RenderCommand& c : commands) values.push_back(c.setRenderState.value);
        return values;
    }
    static std::vector<uint32_t> Sequence(uint32_t count, uint32_t first = 0) {
        std::vector<uint32_t> values(count);
        for (uint32_t i = 0; i < count; ++i) values[i] = first + i;
        return values;
    }
};

} // namespace

TEST_F(RenderCommandQueueTest, AppendsMoveWholeBatchesOfTwenty) {
    struct Case {
        uint32_t appends;
        std::vector<uint32_t> enqueuesBefore; // bulk enqueues the appends alone make
        uint32_t leftInBatch;
    };
    // clang-format off
    const Case cases[] = {
        {1,  {},         1},
        {20, {},         20},
        {21, {20},       1},   // the 21st moves the 20, then lands in slot 0
        {40, {20},       20},
        {45, {20, 20},   5},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.appends);
        Reset();
        AppendStates(c.appends);
        // Twenty appends cause no enqueue: a full batch stays where it is until the next append
        // needs room.
        EXPECT_EQ(Enqueues(), c.enqueuesBefore);
        RenderCommandBatch& batch = CurrentRenderCommandBatch();
        ASSERT_EQ(batch.count, c.leftInBatch);
        EXPECT_EQ(batch.commands[0].type, RenderCommandType::SetRenderState);
        // Slot 0 holds the oldest command not yet moved. After 45 appends 5 are left, so it
        // carries value 40 and row 57 + 40 = 97.
        EXPECT_EQ(batch.commands[0].setRenderState.value, c.appends - c.leftInBatch);
        EXPECT_EQ(batch.commands[0].setRenderState.row, 57 + (c.appends - c.leftInBatch) % 110);
        FlushRenderCommandBatch();
        EXPECT_EQ(batch.count, 0u);
        // The drained values must be one unbroken run, which covers both the batches moved by
        // appends and the remainder moved by the flush.
        EXPECT_EQ(Values(DrainQueue()), Sequence(c.appends));
    }
}

TEST_F(RenderCommandQueueTest, SubmitAppendsThenMovesTheWholeBatch) {
    struct Case {
        uint32_t pending;
        std::vector<uint32_t> enqueues;
    };
    // clang-format off
    const Case cases[] = {
        {0,  {1}},
        {5,  {6}},
        {19, {20}},
        {20, {20, 1}},  // a full batch goes first, then the command alone
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pending);
        Reset();
        AppendStates(c.pending);
        // Every one of the 104 bytes travels, the unspecified ones too.
        RenderCommand present = RenderCommand::Of(RenderCommandType::Present);
        present.present.wait = 1;
        // Starts at 1 to leave the first parameter byte alone. The cast keeps the low eight bits
        // of each product, giving a pattern in which a shifted or dropped byte shows.
        for (uint32_t i = 1; i < sizeof present.parameters; ++i) present.parameters[i] = uint8_t(i * 7);
        present.unused = 0xA5A5A5A5;
        SubmitRenderCommand(present);
        EXPECT_EQ(Enqueues(), c.enqueues);
        EXPECT_EQ(CurrentRenderCommandBatch().count, 0u);
        std::vector<RenderCommand> arrived = DrainQueue();
        ASSERT_EQ(arrived.size(), c.pending + 1);
        // Compares the raw bytes of the whole command, since comparing the named fields would not
        // notice a lost unspecified byte.
        EXPECT_EQ(std::memcmp(&arrived.back(), &present, sizeof present), 0);
        // The Present is taken off because Values reads each entry as a render state.
        arrived.pop_back();
        EXPECT_EQ(Values(arrived), Sequence(c.pending));
    }
}

TEST_F(RenderCommandQueueTest, EmptyFlushEnqueuesNothing) {
    FlushRenderCommandBatch();
    FlushRenderCommandBatchAtThreadExit();
    EXPECT_TRUE(Enqueues().empty());
    RenderCommand out[kRenderCommandDequeueMax];
    // A non-zero timeout also gives a late arrival the chance to show up before the queue is
    // declared empty.
    EXPECT_EQ(DequeueRenderCommandsTimed(out, 1000), 0u);
}

TEST_F(RenderCommandQueueTest, DequeueTakesAtMostThirty) {
    // These arrive as batches of 20, 20 and 5. The first dequeue takes 20 + 10 and the second 10 +
    // 5, so a dequeue may cut through a batch.
    AppendStates(45);
    FlushRenderCommandBatch();
    RenderCommand out[kRenderCommandDequeueMax];
    ASSERT_EQ(DequeueRenderCommands(out), 30u);
    EXPECT_EQ(out[29].setRenderState.value, 29u);
    ASSERT_EQ(DequeueRenderCommands(out), 15u);
    EXPECT_EQ(out[14].setRenderState.value, 44u);
}

TEST_F(RenderCommandQueueTest, EndingThreadDeliversItsPendingStateCommands) {
    // The producer never flushes, so its one enqueue of 3 comes from the end of the thread. After
    // join the commands are already queued, and a timeout of 0 is enough.
    std::thread producer([] { AppendStates(3, 100); });
    producer.join();
    EXPECT_EQ(Enqueues(), std::vector<uint32_t>({3}));
    RenderCommand out[kRenderCommandDequeueMax];
    ASSERT_EQ(DequeueRenderCommandsTimed(out, 0), 3u);
    EXPECT_EQ(Values({out, out + 3}), Sequence(3, 100));
}

TEST_F(RenderCommandQueueTest, FourProducersDeliverEverythingEachInOrder) {
    constexpr uint32_t kProducers = 4;
    constexpr uint32_t kPerProducer = 20000;
    std::vector<std::thread> producers;
    for (uint32_t p = 0; p < kProducers; ++p) {
        producers.emplace_back([p] {
            for (uint32_t i = 0; i < kPerProducer; ++i) {
                // The producer sits in the top byte and the running number in the low 24 bits,
                // which 20000 fits easily. Producer 2 at i = 5 sends 0x02000005.
                const uint32_t value = p << 24 | i;
                // Varies the batch sizes: the 96 appends between two submits move four batches of
                // 20, and the remaining 16 leave together with the submitted command as 17.
                if (i % 97 == 0) {
                    // A prompt command in between, as a draw or a present would send.
                    RenderCommand command = RenderCommand::Of(RenderCommandType::SetRenderState);
                    command.setRenderState.value = value;
                    SubmitRenderCommand(command);
                } else {
                    EnqueueRenderState(57, value);
                }
            }
            // The rest leaves with the thread.
        });
    }
    // The consumer blocks in the queue's semaphore as the render thread does.
    std::vector<uint32_t> next(kProducers, 0);
    uint32_t received = 0;
    RenderCommand out[kRenderCommandDequeueMax];
    // The dequeue has no timeout, so the loop must stop at the exact total and not ask for one
    // more.
    while (received < kProducers * kPerProducer) {
        uint32_t n = DequeueRenderCommands(out);
        ASSERT_GE(n, 1u);
        ASSERT_LE(n, kRenderCommandDequeueMax);
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t value = out[i].setRenderState.value;
            const uint32_t producer = value >> 24;
            // Checked before the value is used as an index into next.
            ASSERT_LT(producer, kProducers);
            ASSERT_EQ(value & 0xFFFFFF, next[producer]) << "producer " << producer << " out of order";
            ++next[producer];
        }
        received += n;
    }
    for (std::thread& t : producers) t.join();
    EXPECT_EQ(DequeueRenderCommandsTimed(out, 0), 0u);
    for (uint32_t p = 0; p < kProducers; ++p) EXPECT_EQ(next[p], kPerProducer);
}

TEST_F(RenderCommandQueueTest, FailedEnqueueKeepsTheBatchAndRetriesUntilItSucceeds) {
    {
        std::lock_guard lock(enqueues.mutex);
        // Three failures, so the fourth attempt is the first to succeed. The four appends below
        // stay in the batch and use none of them up.
        enqueues.failuresLeft = 3;
    }
    AppendStates(4);
    RenderCommand present = RenderCommand::Of(RenderCommandType::Present);
    present.present.wait = 1;
    const std::string log = CaptureLog([&] { SubmitRenderCommand(present); });
    // The exact match also proves that the message comes once for the whole run of retries, not
    // once per failed attempt.
    EXPECT_EQ(log, "[FlushRenderCommandBatch] The render-command queue cannot take 5 commands (out of memory); "
                   "retrying\n");
    // Every attempt offered the same five commands; the fourth went through.
    EXPECT_EQ(Enqueues(), std::vector<uint32_t>({5, 5, 5, 5}));
    ASSERT_EQ(enqueues.failedValues.size(), 3u);
    // Taken by copy, so removing the last entry leaves the recorded attempt as it was.
    for (std::vector<uint32_t> values : enqueues.failedValues) {
        values.pop_back(); // the Present
        EXPECT_EQ(values, Sequence(4));
    }
    EXPECT_EQ(CurrentRenderCommandBatch().count, 0u);
    std::vector<RenderCommand> arrived = DrainQueue();
    ASSERT_EQ(arrived.size(), 5u);
    EXPECT_EQ(arrived.back().type, RenderCommandType::Present);
    EXPECT_EQ(arrived.back().present.wait, 1);
    arrived.pop_back();
    EXPECT_EQ(Values(arrived), Sequence(4));
}
