// What the tool must not do to the files around it: write over its own
// input, replace a file the user may not write, or succeed when its words
// never reached standard output.
#include <dirent.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>

#include "cli_support.h"

namespace cli {
namespace {

const char kHeader[] = "YUV4MPEG2 W64 H48 F25:1 Ip A1:1 C420jpeg";

class Guard : public ToolTest {
protected:
    void SetUp() override {
        ToolTest::SetUp();
        std::vector<Planes> clip;
        for (uint32_t i = 0; i < 2; ++i) clip.push_back(patternFrame(64, 48, i));
        writeFile(path("in.y4m"), y4mFile(kHeader, clip));
        writeWav(path("in.wav"), 16000, 1, SF_FORMAT_PCM_16, std::vector<double>(1600, 0.25));
    }
    // Every regular file below the test's folder with its bytes and mode,
    // and every name with its type: what a refused run must leave as it was.
    std::map<std::string, std::string> snapshot(const std::string& sub = "") const {
        std::map<std::string, std::string> files;
        for (const std::string& name : listingOf(sub)) {
            const std::string rel = sub.empty() ? name : sub + "/" + name;
            struct stat st;
            if (lstat(path(rel).c_str(), &st) != 0) continue;
            std::string entry = std::to_string(st.st_mode);
            if (S_ISREG(st.st_mode)) entry += ":" + readFile(path(rel));
            if (S_ISDIR(st.st_mode))
                for (const auto& inner : snapshot(rel)) files[inner.first] = inner.second;
            files[rel] = entry;
        }
        return files;
    }

private:
    std::vector<std::string> listingOf(const std::string& sub) const {
        std::vector<std::string> names;
        if (DIR* d = opendir(path(sub).c_str())) {
            while (const dirent* e = readdir(d))
                if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
            closedir(d);
        }
        return names;
    }
};

TEST_F(Guard, TheInputIsNeverTheOutput) {
    ASSERT_EQ(symlink("in.y4m", path("link.y4m").c_str()), 0);
    ASSERT_EQ(link(path("in.y4m").c_str(), path("hard.y4m").c_str()), 0);
    ASSERT_EQ(mkdir(path("sub").c_str(), 0777), 0);
    ASSERT_EQ(symlink("../in.y4m", path("sub/up.y4m").c_str()), 0);
    ASSERT_EQ(symlink("in.wav", path("link.wav").c_str()), 0);
    writeFile(path("raw.bmp"), framePayload(patternFrame(16, 16, 0)));  // raw I420 under a BMP's name
    const std::vector<std::string> cases = {
        "scale in.y4m in.y4m --size 32x24",      "crop in.y4m ./in.y4m --rect 0,0,32,32",
        "scale in.y4m link.y4m --size 32x24",    // the output a link to the input
        "scale link.y4m in.y4m --size 32x24",    // the input a link to the output
        "scale in.y4m sub/up.y4m --size 32x24",  // a relative link from another folder
        "scale in.y4m hard.y4m --size 32x24",    // a second name of the same file
        "scale - in.y4m --size 32x24 < in.y4m",  // standard input is the output
        "scale in.y4m - --size 32x24 >> in.y4m", "crop in.y4m /dev/stdout --rect 0,0,32,32 1<> in.y4m",
        "audio in.wav in.wav --rate 8000",       "audio in.wav link.wav --rate 8000",
        "audio - in.wav --rate 8000 < in.wav",   "audio in.wav - >> in.wav",
        "rgb raw.bmp raw.bmp --size 16x16",
    };
    const auto before = snapshot();
    for (const std::string& c : cases) {
        const RunResult r = shell("\"$VANTREL\" " + c);
        EXPECT_EQ(r.exitCode, 2) << c << "\n" << r.err;
        EXPECT_NE(r.err.find("the same file"), std::string::npos) << c << ": " << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << c << ": " << r.err;
        EXPECT_EQ(snapshot(), before) << c;
    }
}

TEST_F(Guard, AnOrdinaryUserCannotReplaceWhatTheyMayNotWrite) {
    if (!canRunUnprivileged())
        GTEST_SKIP() << "running as root and cannot become nobody here: the permission checks are not seen";
    // Folders nobody may enter; one it may write into, one it may not.
    ASSERT_EQ(chmod(dir().c_str(), 0755), 0);
    ASSERT_EQ(mkdir(path("open").c_str(), 0777), 0);
    ASSERT_EQ(chmod(path("open").c_str(), 0777), 0);
    ASSERT_EQ(mkdir(path("closed").c_str(), 0755), 0);
    for (const char* name : {"open/ro.y4m", "open/ro.wav", "closed/rw.y4m"}) writeFile(path(name), "old contents");
    ASSERT_EQ(chmod(path("open/ro.y4m").c_str(), 0444), 0);
    ASSERT_EQ(chmod(path("open/ro.wav").c_str(), 0444), 0);
    ASSERT_EQ(chmod(path("closed/rw.y4m").c_str(), 0666), 0);
    ASSERT_EQ(symlink("ro.y4m", path("open/link.y4m").c_str()), 0);
    // Not root: this user owns the folder, so it is closed to it by its mode
    // (and opened again for the clean-up).
    const bool closeByMode = geteuid() != 0;
    if (closeByMode) {
        ASSERT_EQ(chmod(path("closed").c_str(), 0555), 0);
    }
    struct Case {
        std::vector<std::string> args;
        std::string expected;
    };
    const std::string folder = "no permission to write in the folder 'closed'";
    std::vector<Case> cases = {
        {{"scale", "in.y4m", "open/ro.y4m", "--size", "32x24"}, "cannot write 'open/ro.y4m': permission denied\n"},
        {{"crop", "in.y4m", "open/link.y4m", "--rect", "0,0,32,32"},
         "cannot write 'open/link.y4m': permission denied\n"},
        {{"audio", "in.wav", "open/ro.wav", "--rate", "8000"}, "cannot write 'open/ro.wav': permission denied\n"},
        {{"crop", "in.y4m", "closed/new.y4m", "--rect", "0,0,32,32"}, "cannot write 'closed/new.y4m': " + folder},
        {{"crop", "in.y4m", "closed/rw.y4m", "--rect", "0,0,32,32"}, "cannot write 'closed/rw.y4m': " + folder},
        {{"rgb", "in.y4m", "closed/f.bmp", "--all"}, "cannot write 'closed/f-0000.bmp': " + folder},
    };
    // Another user's writable file in a sticky folder: writable, but a
    // rename may not replace it.  Only root can make that other user's file.
    if (geteuid() == 0) {
        ASSERT_EQ(mkdir(path("sticky").c_str(), 0777), 0);
        ASSERT_EQ(chmod(path("sticky").c_str(), 01777), 0);
        writeFile(path("sticky/theirs.y4m"), "old contents");
        ASSERT_EQ(chmod(path("sticky/theirs.y4m").c_str(), 0666), 0);
        cases.push_back({{"crop", "in.y4m", "sticky/theirs.y4m", "--rect", "0,0,32,32"},
                         "cannot write 'sticky/theirs.y4m': it is another user's file in the sticky folder 'sticky'"});
    }
    const auto before = snapshot();
    for (const Case& c : cases) {
        const RunResult r = runToolUnprivileged(c.args, dir());
        EXPECT_EQ(r.exitCode, 1) << c.args[2] << "\n" << r.err;
        EXPECT_NE(r.err.find(c.expected), std::string::npos) << "expected '" << c.expected << "' in: " << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
        EXPECT_EQ(snapshot(), before) << c.args[2];
    }
    if (closeByMode) chmod(path("closed").c_str(), 0755);
    // Root may write anything, as with cp: the file is replaced and keeps
    // its mode.
    if (geteuid() == 0) {
        const RunResult r = run({"scale", "in.y4m", "open/ro.y4m", "--size", "32x24", "--quiet"});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(readY4m(path("open/ro.y4m")).frames.size(), 2u);
        struct stat st;
        ASSERT_EQ(stat(path("open/ro.y4m").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0444u);
    }
}

TEST_F(Guard, StandardOutputThatCannotBeWrittenFailsTheRun) {
    // Every command that writes to standard output, the data commands
    // through their summary line.
    const std::vector<std::string> commands = {
        "info in.y4m",
        "info in.wav",
        "--help",
        "--version",
        "help crop",
        "scale --help",
        "crop in.y4m out.y4m --rect 0,0,32,32",
        "rgb in.y4m out.bmp",
        "rgb in.y4m frames/f.bmp --all",
        "audio in.wav out.wav",
    };
    for (const std::string& c : commands) {
        const RunResult fine = shell("\"$VANTREL\" " + c + " > /dev/null");
        EXPECT_EQ(fine.exitCode, 0) << c << ": " << fine.err;
        for (const char* redirect : {"> /dev/full", ">&-"}) {
            const RunResult r = shell("\"$VANTREL\" " + c + " " + redirect);
            EXPECT_EQ(r.exitCode, 1) << c << " " << redirect << "\n" << r.err;
            EXPECT_NE(r.err.find("cannot write standard output"), std::string::npos)
                << c << " " << redirect << ": " << r.err;
            EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << c << " " << redirect << ": " << r.err;
        }
    }
}

}  // namespace
}  // namespace cli
