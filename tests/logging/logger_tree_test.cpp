/*
 * Tests the vellog Logger tree. Levels filter messages. Paths split on "::" name child loggers
 * that are created on first lookup. A level or callback set on a logger reaches all its
 * descendants. Also covered are the process-wide GenTLProducer root and the SplitKeepingEmpty
 * helper. Every test except ProducerTree builds its own root named "Root" through MakeRoot, so
 * those tests share no state.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "logging/logger.h"
#include "message_recorder.h"

namespace vellog_0_1_2::vellog {
namespace {

// Ordered from least to most verbose; the tests rely on each level's integer value equalling its
// index here.
const LoggerLevel kLevels[] = {LoggerLevel::Critical, LoggerLevel::Error,   LoggerLevel::Warning,
                               LoggerLevel::Info,     LoggerLevel::Verbose, LoggerLevel::Debug};

std::shared_ptr<Logger> MakeRoot(LoggerLevel level = LoggerLevel::Warning)
{
    return std::make_shared<Logger>("", "Root", level);
}

TEST(LoggerLevels, EmitsExactlyTheLevelsUpToItsOwn)
{
    for (LoggerLevel loggerLevel : kLevels) {
        auto logger = MakeRoot(loggerLevel);
        MessageRecorder recorder;
        logger->SetCallback(recorder.Callback());
        std::vector<LoggerLevel> emitted;
        for (LoggerLevel messageLevel : kLevels) {
            EXPECT_EQ(logger->IsEnabled(messageLevel), loggerLevel >= messageLevel);
            logger->GetStream(messageLevel) << "text" << std::endl;
        }
        for (const auto &message : recorder.Messages())
            emitted.push_back(message.level);
        // A logger at level L emits exactly the first int(L)+1 entries of kLevels; at Warning that
        // means Critical, Error and Warning.
        EXPECT_EQ(emitted, std::vector<LoggerLevel>(std::begin(kLevels), std::begin(kLevels) + int(loggerLevel) + 1))
            << "logger level " << int(loggerLevel);
    }
}

TEST(LoggerLevels, DisabledStreamDiscardsAndDoesNotKeepText)
{
    auto logger = MakeRoot(LoggerLevel::Warning);
    MessageRecorder recorder;
    logger->SetCallback(recorder.Callback());
    logger->GetStream(LoggerLevel::Info) << "dropped" << std::endl;
    logger->SetLoggerLevel(LoggerLevel::Info);
    // Text streamed while the level was disabled is dropped, not held until the level is raised.
    logger->GetStream(LoggerLevel::Info) << "kept" << std::endl;
    EXPECT_EQ(recorder.Texts(), std::vector<std::string>{"kept"});
}

TEST(LoggerTree, FullNamesFollowThePath)
{
    auto root = MakeRoot();
    EXPECT_EQ(root->GetFullName(), "Root");
    EXPECT_EQ(root->FindLogger("Core")->GetFullName(), "Root::Core");
    EXPECT_EQ(root->FindLogger("V4LX::G2D")->GetFullName(), "Root::V4LX::G2D");
}

TEST(LoggerTree, EmptySegmentsMakeLoggersWithEmptyNames)
{
    const struct {
        const char *path;
        const char *fullName;
    } cases[] = {
        {"A::::B", "Root::A::::B"}, {"::A", "Root::::A"}, {"A::", "Root::A::"}, {"::", "Root::::"}, {":", "Root:::"},
    };
    auto root = MakeRoot();
    for (const auto &testCase : cases)
        EXPECT_EQ(root->FindLogger(testCase.path)->GetFullName(), testCase.fullName) << testCase.path;
    // "A::::B" and "A::" share the empty-named child of A.
    EXPECT_EQ(root->FindLogger("A::"), root->GetOrCreateChild({"A", ""}));
}

TEST(LoggerTree, EmptyPathIsRejected)
{
    auto root = MakeRoot();
    try {
        root->FindLogger("");
        FAIL() << "no exception";
    } catch (const std::invalid_argument &error) {
        EXPECT_STREQ(error.what(), "received empty string");
    }
    // An empty segment list is rejected with the same exception type as an empty path string.
    EXPECT_THROW(root->GetOrCreateChild({}), std::invalid_argument);
}

TEST(LoggerTree, LookingUpAgainReturnsTheSameLoggerWithItsOwnLevel)
{
    auto root = MakeRoot();
    auto child = root->FindLogger("A::B");
    child->SetLoggerLevel(LoggerLevel::Debug);
    EXPECT_EQ(root->FindLogger("A::B"), child);
    EXPECT_EQ(root->GetOrCreateChild({"A", "B"}), child);
    EXPECT_EQ(child->GetLoggerLevel(), LoggerLevel::Debug);
    // Setting the child's level leaves its parent A at the root's Warning.
    EXPECT_EQ(root->FindLogger("A")->GetLoggerLevel(), LoggerLevel::Warning);
}

TEST(LoggerTree, LevelAndCallbackReachChildrenMadeBeforeAndAfter)
{
    auto root = MakeRoot();
    auto before = root->FindLogger("Before::Grandchild");
    MessageRecorder recorder;
    root->SetLoggerLevel(LoggerLevel::Debug);
    root->SetCallback(recorder.Callback());
    // The logger made before the root's level and callback were set receives them then; the logger
    // made after inherits them at creation.
    auto after = root->FindLogger("After");

    for (const auto &logger : {before, after}) {
        EXPECT_EQ(logger->GetLoggerLevel(), LoggerLevel::Debug);
        logger->GetStream(LoggerLevel::Debug) << logger->GetFullName() << std::endl;
    }
    EXPECT_EQ(recorder.Texts(), (std::vector<std::string>{"Root::Before::Grandchild", "Root::After"}));
}

TEST(LoggerTree, ParentLevelOverridesDescendants)
{
    auto root = MakeRoot();
    auto child = root->FindLogger("A");
    auto grandchild = root->FindLogger("A::B");
    grandchild->SetLoggerLevel(LoggerLevel::Debug);
    child->SetLoggerLevel(LoggerLevel::Critical);
    // A's new level overwrites the level its grandchild had, but nothing flows up to the root.
    EXPECT_EQ(grandchild->GetLoggerLevel(), LoggerLevel::Critical);
    EXPECT_EQ(root->GetLoggerLevel(), LoggerLevel::Warning);
}

TEST(LoggerTree, CreateChildKeepsAnExistingChildInTheTree)
{
    auto root = MakeRoot();
    auto existing = root->FindLogger("A");
    // CreateChild returns a new logger with the same full name but does not replace the child the
    // tree already holds; for a new name such as "B", the tree then finds the created logger.
    auto created = root->CreateChild("A");
    EXPECT_NE(created, existing);
    EXPECT_EQ(created->GetFullName(), "Root::A");
    EXPECT_EQ(root->FindLogger("A"), existing);
    auto fresh = root->CreateChild("B");
    EXPECT_EQ(root->FindLogger("B"), fresh);
}

TEST(ProducerTree, ChildLoggersHangBelowTheRoot)
{
    const auto &root = GetGenTLProducerLogger();
    EXPECT_EQ(root->GetFullName(), "GenTLProducer");
    EXPECT_EQ(GetGenTLProducerChildLogger(""), root);

    auto g2d = GetGenTLProducerChildLogger("V4LX::G2D");
    EXPECT_EQ(g2d->GetFullName(), "GenTLProducer::V4LX::G2D");
    EXPECT_EQ(GetGenTLProducerChildLogger("V4LX::G2D"), g2d);
    EXPECT_EQ(GetGenTLProducerChildLogger("V4LX")->FindLogger("G2D"), g2d);
    // An empty path returns the root itself, while "::X" creates an empty-named child, as in a
    // tree built by MakeRoot.
    EXPECT_EQ(GetGenTLProducerChildLogger("::X")->GetFullName(), "GenTLProducer::::X");
}

TEST(SplitKeepingEmpty, KeepsEveryPiece)
{
    EXPECT_EQ(SplitKeepingEmpty("", ";"), std::vector<std::string_view>{""});
    EXPECT_EQ(SplitKeepingEmpty("a;;b;", ";"), (std::vector<std::string_view>{"a", "", "b", ""}));
    // Splitting "a:::b" on "::" uses the first two colons as the separator, which leaves ":b".
    EXPECT_EQ(SplitKeepingEmpty("a:::b", "::"), (std::vector<std::string_view>{"a", ":b"}));
}

} // namespace
} // namespace vellog_0_1_2::vellog
