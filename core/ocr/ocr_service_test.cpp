/*
 * Tests the service against the real models at NOX_OCR_MODELS: words in the three languages, light
 * text on noisy dark grounds, answer order, cancelling, release, the thread count and a missing
 * model. The fixture's tests share one service, so one engine stays loaded across them and each
 * test's requests queue behind the previous ones on the same worker. The helpers render text to
 * PNG, wait on a promise for a single answer and poll a condition.
 */
#include "ocr/ocr_service.hpp"
#include "ocr/test_pictures.hpp"

#include <future>
#include <gtest/gtest.h>
#include <iterator>
#include <unistd.h>

namespace nox::ocr {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Answer = std::expected<std::string, std::string>;

PictureLoader text_picture(std::string text, test_pictures::Style style = {}) {
    // The PNG is rendered once, when the loader is built; each call only decodes it.
    return [png = test_pictures::text_png(text, style)] {
        return decode_picture(png);
    };
}

// Waits for the answer of one recognition.
Answer recognize(OcrService& service, RecognitionRequest request) {
    std::promise<Answer> answer;
    // The callback captures the local promise; get() waits for it before this frame ends.
    service.recognize(std::move(request), [&](Answer a) { answer.set_value(std::move(a)); });
    return answer.get_future().get();
}

std::string without_spaces(std::string text) {
    std::erase_if(text, [](char c) { return std::isspace(static_cast<unsigned char>(c)); });
    return text;
}

// Polls up to 200 times at 25 ms, about 5 s in all, then checks once more.
bool eventually(const std::function<bool()>& condition) {
    for (int i = 0; i < 200 && !condition(); ++i)
        std::this_thread::sleep_for(25ms);
    return condition();
}

class OcrServiceTest : public ::testing::Test {
  protected:
    // One engine for the whole suite: creating one loads three models.
    static void SetUpTestSuite() { service = std::make_unique<OcrService>(NOX_OCR_MODELS); }
    static void TearDownTestSuite() { service.reset(); }
    static inline std::unique_ptr<OcrService> service;
};

TEST_F(OcrServiceTest, ReadsWordsOfTheThreeLanguagesAndItemCaptions) {
    const struct {
        // Light text on dark exercises the engine's inversion of pictures whose grey mean is below
        // 128.
        std::string text;
        bool light_on_dark;
    } cases[] = {
        {"Customs", false}, {"Таможня", false}, {"海关", false},  {"Reserve", true},
        {"Развязка", true}, {"x60", false},     {"35/40", false}, {"Found in raid", true},
    };
    for (const auto& c : cases) {
        const auto answer =
            recognize(*service, {text_picture(c.text, {.light_on_dark = c.light_on_dark}), {}, {}});
        ASSERT_TRUE(answer) << c.text << ": " << answer.error();
        // Tesseract separates Chinese characters by blanks.
        EXPECT_EQ(without_spaces(*answer), without_spaces(c.text)) << *answer;
    }
    EXPECT_TRUE(service->engine_loaded());
}

// Game screens: light text on a dark, textured ground, from a capture or a page's canvas.
TEST_F(OcrServiceTest, ReadsLightTextOnNoisyDarkGrounds) {
    const std::string texts[] = {"Streets of Tarkov", "Ночь на Таможне", "储备站 立交桥"};
    for (const auto& text : texts) {
        // Each text is read both with and without the alpha style, and must read the same.
        for (const bool alpha : {false, true}) {
            const auto answer = recognize(
                *service,
                {text_picture(text, {.light_on_dark = true, .noise = 40, .alpha = alpha}), {}, {}});
            ASSERT_TRUE(answer) << text << ": " << answer.error();
            EXPECT_EQ(without_spaces(*answer), without_spaces(text)) << "alpha " << alpha;
        }
    }
}

TEST_F(OcrServiceTest, RecognitionsRequestedTogetherAnswerInRequestOrder) {
    const std::vector<std::string> words = {"Shoreline", "Лаборатория", "Woods", "bad"};
    std::mutex mutex;
    std::vector<std::string> answers;
    std::promise<void> all_done;
    for (const auto& word : words) {
        // The junk bytes fail in the loader, so the fourth answer is an error that still arrives
        // last.
        PictureLoader load = word == "bad" ? PictureLoader([] { return decode_picture("junk"); })
                                           : text_picture(word);
        service->recognize({load, {}, {}}, [&](Answer answer) {
            std::lock_guard lock(mutex);
            answers.push_back(answer ? *answer : answer.error());
            if (answers.size() == words.size())
                all_done.set_value();
        });
    }
    all_done.get_future().wait();
    EXPECT_EQ(answers, (std::vector<std::string>{"Shoreline", "Лаборатория", "Woods",
                                                 "image cannot be decoded"}));
}

TEST_F(OcrServiceTest, CancellingStopsAWaitingOrARunningRecognition) {
    std::string many_lines;
    // Forty long lines keep the engine busy long enough to be cancelled in mid-recognition.
    for (int i = 0; i < 40; ++i)
        many_lines += "Interchange Lighthouse Streets of Tarkov Ground Zero\n";
    std::promise<void> started;
    std::promise<Answer> running, waiting, after;
    service->recognize({[&] {
                            // Signals that the worker has taken this job, so the two later jobs
                            // are still queued.
                            started.set_value();
                            return decode_picture(test_pictures::text_png(many_lines));
                        },
                        {},
                        "running"},
                       [&](Answer a) { running.set_value(std::move(a)); });
    service->recognize({text_picture("Factory"), {}, "waiting"},
                       [&](Answer a) { waiting.set_value(std::move(a)); });
    service->recognize({text_picture("Factory"), {}, "after"},
                       [&](Answer a) { after.set_value(std::move(a)); });

    // The waiting job leaves the queue and is answered at once, on this thread.
    EXPECT_TRUE(service->cancel("waiting"));
    EXPECT_EQ(waiting.get_future().get(), std::unexpected(std::string("recognition cancelled")));
    started.get_future().wait();
    // The pause lets decoding finish and the engine start; a cancel that came earlier would be
    // caught by recognize_now's check instead.
    std::this_thread::sleep_for(100ms); // inside the engine by now
    EXPECT_TRUE(service->cancel("running"));
    EXPECT_EQ(running.get_future().get(), std::unexpected(std::string("recognition cancelled")));
    // The engine is still usable, and ids that are gone or never were cancel nothing.
    EXPECT_EQ(after.get_future().get(), Answer("Factory"));
    // running_job_ was cleared once the cancelled recognition ended, so the id no longer matches.
    EXPECT_FALSE(service->cancel("running"));
    EXPECT_FALSE(service->cancel(""));
}

TEST_F(OcrServiceTest, TheEngineIsReleasedOnRequestOrWhenIdle) {
    // A 60 s idle delay, so only the explicit release below can drop the engine.
    ASSERT_TRUE(recognize(*service, {text_picture("Labs"), 60000ms, {}}));
    std::this_thread::sleep_for(200ms);
    EXPECT_TRUE(service->engine_loaded()); // the delay has not passed

    std::promise<void> released;
    service->release([&] { released.set_value(); });
    // The release runs on the worker, so engine_loaded is read only after its done has fired.
    released.get_future().wait();
    EXPECT_FALSE(service->engine_loaded());

    // A new engine for the next recognition, released right after it with a delay of 0.
    EXPECT_EQ(recognize(*service, {text_picture("Labs"), 0ms, {}}), Answer("Labs"));
    // The 0 ms deadline has already passed when the worker next waits, so it drops the engine with
    // no further request; eventually polls for that.
    EXPECT_TRUE(eventually([] { return !service->engine_loaded(); }));
}

int process_threads() {
    const fs::directory_iterator tasks("/proc/self/task");
    return static_cast<int>(std::distance(begin(tasks), end(tasks)));
}

TEST(OcrServiceThreads, RecognitionRunsOnTheWorkerAlone) {
    // Lines long enough for the engine's networks to meet their OpenMP loops many times.
    const auto png = test_pictures::text_png("Streets of Tarkov\nЛаборатория\n立交桥");
    // Counted before the service starts, so its worker is the one extra thread allowed.
    const int before = process_threads();
    OcrService service(NOX_OCR_MODELS);
    ASSERT_TRUE(recognize(service, {[&] { return decode_picture(png); }, {}, {}}));
    // OpenMP keeps a started team's threads for the next region; none may have been started
    // beside the worker. (A short-lived thread counted before may have ended meanwhile.)
    EXPECT_LE(process_threads(), before + 1);
}

TEST(OcrServiceModels, AMissingModelFailsTheCallAndTheNextCallTriesAgain) {
    // A per-process folder, so concurrent test runs do not share it.
    const fs::path folder =
        fs::temp_directory_path() / ("nox-ocr-models-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    OcrService service(folder);
    // rus.traineddata is the first model checked, so it is the one named.
    EXPECT_EQ(recognize(service, {text_picture("Customs"), {}, {}}),
              std::unexpected(std::string("ocr model not found: rus.traineddata")));
    EXPECT_FALSE(service.engine_loaded());

    for (const auto name : model_files)
        fs::create_symlink(fs::path(NOX_OCR_MODELS) / name, folder / name);
    EXPECT_EQ(recognize(service, {text_picture("Customs"), {}, {}}), Answer("Customs"));
    fs::remove_all(folder);
}

} // namespace
} // namespace nox::ocr
