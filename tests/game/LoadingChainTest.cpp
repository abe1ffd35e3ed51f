/*
 * A loading chain is stepped frame by frame while its progress reports and completion calls are
 * recorded with the frame they came in. Tasks are queued with weights, execute() starts the chain,
 * and each stepped frame lets it process or report. Progress is the finished weight plus the
 * current task's own weight, as a percentage of the total. The tests cover a full run, a task that
 * never finishes, and reuse of a chain that has completed.
 */
#include <cmath>
#include <vector>

#include "LoadingChain.h"
#include "StartupFixture.h"

namespace {

struct Report {
    uint64_t frame;
    float percent;
};

class RecordingDelegate : public ILoadProgressDelegate {
  public:
    explicit RecordingDelegate(engine::Director* director) : m_director(director) {}
    void updateProgress(float percent) override {
        // In the second frame the director's count still reads 1, so adding one records the frame
        // by its position counted from 1.
        reports.push_back({m_director->getTotalFrames() + 1, percent});
    }
    void updateProgress(float percent, const std::string&) override { updateProgress(percent); }
    void allTaskComplete() override {
        completedOnFrame.push_back(m_director->getTotalFrames() + 1);
    }

    std::vector<Report> reports;
    std::vector<uint64_t> completedOnFrame;

  private:
    engine::Director* m_director;
};

// A task that counts its process() calls and can be told to stay unfinished, in which case it
// claims a fixed part of its weight.
class CountingTask : public ILoadingTask {
  public:
    explicit CountingTask(int32_t weight, bool finishes = true, int32_t currentWeight = 0)
        : ILoadingTask(weight), m_finishes(finishes), m_currentWeight(currentWeight) {}
    void process() override {
        ++processed;
        // A task counts as finished unless it says otherwise, so only the stuck variant has to
        // touch the flag.
        if (!m_finishes)
            setFinished(false);
    }
    int32_t getCurrentWeight() override {
        return m_finishes ? ILoadingTask::getCurrentWeight() : m_currentWeight;
    }
    int processed = 0;

  private:
    bool m_finishes;
    int32_t m_currentWeight;
};

class LoadingChainTest : public StartupFixture {};

TEST_F(LoadingChainTest, NineStartupWeightsReportOnFramesTwoToTen) {
    RecordingDelegate delegate(director);
    LoadingChain chain(&delegate);
    std::vector<std::shared_ptr<CountingTask>> tasks;
    for (int weight : {3, 3, 3, 3, 3, 3, 6, 5, 7}) {
        tasks.push_back(std::make_shared<CountingTask>(weight));
        chain.addTask(tasks.back());
    }
    EXPECT_EQ(chain.getTotalWeight(), 36);
    chain.execute();

    // The first frame runs the first task but reports nothing; its result is reported one frame
    // later, which is why nine tasks report on frames 2 to 10.
    stepFrames(1);
    EXPECT_TRUE(delegate.reports.empty());
    EXPECT_EQ(tasks[0]->processed, 1);
    stepFrames(11);

    // Running sums over 36: 3 / 36 is 8.33, 24 / 36 is 66.67 after the seventh task, and 29 / 36
    // is 80.56 after the eighth. They are rounded to two decimals, hence the tolerance of 0.005.
    const float expected[] = {8.33f, 16.67f, 25, 33.33f, 41.67f, 50, 66.67f, 80.56f, 100};
    ASSERT_EQ(delegate.reports.size(), 9u);
    for (std::size_t i = 0; i < 9; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(delegate.reports[i].frame, i + 2);
        EXPECT_NEAR(delegate.reports[i].percent, expected[i], 0.005f);
        EXPECT_EQ(tasks[i]->processed, 1);
    }
    // Completion comes in the same frame as the last report and just once, although two more
    // frames were stepped. The weights then return to 0, ready for another run.
    EXPECT_EQ(delegate.completedOnFrame, std::vector<uint64_t>{10});
    EXPECT_EQ(chain.getTotalWeight(), 0);
    EXPECT_EQ(chain.getCompletedWeight(), 0);
    EXPECT_FALSE(chain.isScheduled());
}

TEST_F(LoadingChainTest, UnfinishedTaskReportsItsCurrentWeightAndHolds) {
    RecordingDelegate delegate(director);
    LoadingChain chain(&delegate);
    chain.addTask(std::make_shared<CountingTask>(2));
    auto stuck = std::make_shared<CountingTask>(4, false, 1);
    chain.addTask(stuck);
    chain.addTask(std::make_shared<CountingTask>(4));
    chain.execute();
    stepFrames(30);

    // 30 frames give 29 reports because the first only processes. The stuck task is polled in each
    // later frame but not processed again.
    ASSERT_EQ(delegate.reports.size(), 29u);
    EXPECT_FLOAT_EQ(delegate.reports[0].percent, 20);
    for (std::size_t i = 1; i < delegate.reports.size(); ++i)
        EXPECT_FLOAT_EQ(delegate.reports[i].percent, 30);  // (2 + 1) * 100 / 10
    EXPECT_EQ(stuck->processed, 1);
    EXPECT_TRUE(delegate.completedOnFrame.empty());
    // The stuck task stays in the queue with the one behind it, which never gets its turn.
    EXPECT_EQ(chain.getPendingTaskCount(), 2u);
}

TEST_F(LoadingChainTest, EmptyChainCompletesAtOnceAndAFinishedChainRunsAgain) {
    RecordingDelegate delegate(director);
    LoadingChain chain(&delegate);
    chain.execute();
    stepFrames(1);
    // No weight means no percentage to report, so an empty chain goes straight to completion, and
    // the further frames below do not repeat it.
    EXPECT_TRUE(delegate.reports.empty());
    EXPECT_EQ(delegate.completedOnFrame.size(), 1u);
    stepFrames(3);
    EXPECT_EQ(delegate.completedOnFrame.size(), 1u);

    chain.addTask(std::make_shared<CountingTask>(1));
    chain.execute();
    stepFrames(3);
    // The new task is the whole total, so the single report is 100; old weight left over from the
    // first run would change it.
    ASSERT_EQ(delegate.reports.size(), 1u);
    EXPECT_FLOAT_EQ(delegate.reports[0].percent, 100);
    EXPECT_EQ(delegate.completedOnFrame.size(), 2u);
}

}  // namespace
