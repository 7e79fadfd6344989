#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "scoped_environment.h"
#include "temp_directory.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// The logging's objects are never destroyed, so a library that is really
// unloaded leaves behind what they allocated: the leak check ignores what
// this thread allocates while the guard lives.
class LeftBehindByUnload {
public:
#if defined(__SANITIZE_ADDRESS__)
    LeftBehindByUnload()
    {
        __lsan_disable();
    }
    ~LeftBehindByUnload()
    {
        __lsan_enable();
    }
#else
    LeftBehindByUnload() = default;
#endif
    LeftBehindByUnload(const LeftBehindByUnload &) = delete;
    LeftBehindByUnload &operator=(const LeftBehindByUnload &) = delete;
};

TEST(LoggingUnload, FileIsAnnouncedAndLateMessagesStillArrive)
{
    ScopedEnvironment logStream("LOGSTREAM", "FILE");
    ScopedEnvironment logLevel("LOGLEVEL", std::nullopt);
    [[maybe_unused]] const LeftBehindByUnload leftBehind;
    void *library = dlopen(LOGGING_UNLOAD_MODULE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    using ConfigureAndLog = const char *();
    auto *configureAndLog = reinterpret_cast<ConfigureAndLog *>(dlsym(library, "ConfigureAndLog"));
    ASSERT_NE(configureAndLog, nullptr) << dlerror();

    const std::string path = configureAndLog();
    ::testing::internal::CaptureStderr();
    ASSERT_EQ(dlclose(library), 0);
    const std::string output = ::testing::internal::GetCapturedStderr();

    const std::string file = ReadWholeFile(path);
    std::filesystem::remove(path);
    EXPECT_NE(file.find(" GenTLProducer::Core] while loaded\n"), std::string::npos) << file;
    EXPECT_NE(output.find("GenTLProducerLog is written to: " + path + "\n"), std::string::npos) << output;
    // Logged after the logging finished: the loggers write it to standard
    // error.
    EXPECT_NE(output.find(" GenTLProducer::Core] \033[0;39mat unload\n"), std::string::npos) << output;
    EXPECT_EQ(file.find("at unload"), std::string::npos) << file;
}

} // namespace
