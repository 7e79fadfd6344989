#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "scoped_environment.h"
#include "temp_directory.h"

namespace {

TEST(LoggingUnload, FileIsAnnouncedAndLateMessagesStillArrive)
{
    ScopedEnvironment logStream("LOGSTREAM", "FILE");
    ScopedEnvironment logLevel("LOGLEVEL", std::nullopt);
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
    // Logged after the sink and the component handles were released: a
    // stand-alone logger writes it to standard error.
    EXPECT_NE(output.find(" GenTLProducer::Core] \033[0;39mat unload\n"), std::string::npos) << output;
    EXPECT_EQ(file.find("at unload"), std::string::npos) << file;
}

} // namespace
