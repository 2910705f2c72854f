// The access log against a file that takes nothing: bounded memory, an honest count of what was
// dropped, and a stop that does not wait for a reader that never comes.
#include "http/access_log.hpp"
#include "support/files.hpp"

#include <boost/json.hpp>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

namespace nox::service {
namespace {

using File = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

struct Pipe {
    Pipe() {
        int ends[2];
        EXPECT_EQ(pipe(ends), 0);
        in.emplace(ends[0]);
        out.reset(fdopen(ends[1], "w"));
    }
    std::optional<FileDescriptor> in;
    File out{nullptr, &std::fclose};
};

void record_lines(AccessLog& log, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
        log.record({"request-id", "127.0.0.1", "GET", "/v1/knowledge/quests/graph", 200, 1234,
                    std::chrono::milliseconds(3)});
}

TEST(AccessLog, LinesTheFileDoesNotTakeAreCountedNotKept) {
    Pipe pipe;
    constexpr std::size_t recorded = 20000; // about 5 MB: far beyond the pipe and the buffer
    std::string read_back;
    std::thread reader;
    {
        AccessLog log(pipe.out.get(), 64 * 1024);
        record_lines(log, recorded);
        // Nobody reads while the lines are recorded; the reader comes as the log stops.
        reader = std::thread([&] {
            std::array<char, 4096> chunk{};
            for (ssize_t got; (got = ::read(pipe.in->get(), chunk.data(), chunk.size())) > 0;)
                read_back.append(chunk.data(), static_cast<std::size_t>(got));
        });
    }
    pipe.out.reset();
    reader.join();

    std::size_t lines = 0, dropped = 0;
    for (std::size_t at = 0; at < read_back.size();) {
        const auto end = read_back.find('\n', at);
        ASSERT_NE(end, std::string::npos) << "every line is whole";
        const auto line = boost::json::parse(read_back.substr(at, end - at)).as_object();
        if (line.at("event") == "dropped")
            dropped += static_cast<std::size_t>(line.at("lines").as_int64());
        else
            ++lines;
        at = end + 1;
    }
    EXPECT_LT(lines, recorded / 2) << "what waits for the file is bounded";
    EXPECT_EQ(lines + dropped, recorded) << "every line is written or counted";
}

TEST(AccessLog, StopsAlthoughNobodyEverReads) {
    Pipe pipe;
    const auto began = std::chrono::steady_clock::now();
    {
        AccessLog log(pipe.out.get());
        record_lines(log, 5000); // more than the pipe holds
    }
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(30));
}

} // namespace
} // namespace nox::service
