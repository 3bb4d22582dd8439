// SPDX-License-Identifier: MIT
// The ProgID registry and the loader, through real files and the real dlopen.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <thread>

#include "automation/failure.h"
#include "control/xmcontrol.h"
#include "host/loader.h"
#include "host/registry.h"
#include "tests/support/temp_dir.h"

namespace corvane::host {
namespace {

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::HasSubstr;

using corvane::testing::TempDir;

// Replaces whatever the file held, which the tests below use to give one name several contents in
// turn. The stream is a temporary, so the text is flushed and the file closed before the next
// statement reads it.
void writeFile(const fs::path& file, const std::string& text) {
  std::ofstream(file) << text;
}

// Writes the library name as given, so a test can register an absolute path or a file that does
// not exist. A second call with the same ProgID and folder overwrites the first registration
// instead of adding another. The leading # line makes each use also check that comments are
// skipped.
void registerIn(const fs::path& dir, const std::string& progId, const std::string& library,
                const std::string& fileName = "") {
  writeFile(dir / (fileName.empty() ? progId + ".component" : fileName),
            "# test registration\nprogid=" + progId + "\nlibrary=" + library + "\n");
}

// Turns an expected Failure into its description for matching, and checks on the way that it
// carries kCannotCreateObject. When nothing is thrown it records a test failure and returns an
// empty text, so the caller's substring checks fail too. Exceptions of other types pass through.
std::string failureOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.number(), kCannotCreateObject);
    return failure.description();
  }
  ADD_FAILURE() << "no failure";
  return {};
}

TEST(ComponentSearchPath, VariableFirstThenBesideTheProgramThenThePrefix) {
  const auto dirs = componentSearchPath("/a/one::relative/dir:/b/two/", "/opt/app/bin",
                                        "/usr/local/lib/corvane/0");
  // Beside the program: lib/, and the configured libdir when it is another (a multiarch one),
  // each in the folder of this ABI, so that a control of another ABI is never found.
  std::vector<fs::path> expected = {"/a/one", "/b/two/", "/opt/app/lib/corvane/0"};
  if (fs::path(CORVANE_INSTALL_LIBDIR) != "lib")
    expected.push_back(fs::path("/opt/app") / CORVANE_INSTALL_LIBDIR / "corvane/0");
  expected.push_back("/usr/local/lib/corvane/0");
  EXPECT_EQ(dirs, expected);
  // Never the current directory, not even through an empty or relative entry.
  for (const auto& d : dirs) EXPECT_TRUE(d.is_absolute()) << d;
}

TEST(ComponentRegistry, FirstFolderWithTheProgIdWinsAndCaseDoesNotMatter) {
  TempDir tmp;
  const fs::path first = tmp.sub("first"), second = tmp.sub("second"), third = tmp.sub("third");
  registerIn(second, "Corvane.XMControl", "libOne.so");
  registerIn(third, "Corvane.XMControl", "libTwo.so");
  registerIn(first, "Other.Thing", "libOther.so");
  // The folder that was never created has to be passed over without an error. The first one holds
  // only another ProgID, so the search goes on to the second and stops there; libTwo.so in the
  // third loses.
  const ComponentRegistry registry({first, tmp.path() / "missing", second, third});
  const Registration reg = registry.find("corvane.xmcontrol");
  // The ProgID comes back as the registration spells it, not as the caller asked for it. The
  // library is joined to the registration's folder, and no such file exists here: find() does not
  // need the library to be present.
  EXPECT_EQ(reg.progId, "Corvane.XMControl");
  EXPECT_EQ(reg.library, second / "libOne.so");
  EXPECT_EQ(reg.file, second / "Corvane.XMControl.component");
  EXPECT_EQ(registry.find("OTHER.thing").library, first / "libOther.so");
}

TEST(ComponentRegistry, RefusesLibrariesOutsideTheRegistrationFolder) {
  TempDir tmp;
  const fs::path dir = tmp.sub("components"), outside = tmp.sub("outside");
  // The target must exist, so that the link below resolves to a real file outside the folder
  // rather than dangling.
  writeFile(outside / "libEvil.so", "");
  fs::create_symlink(outside / "libEvil.so", dir / "libLink.so");
  // The third path does not begin with .. but still climbs out: sub/.. cancels, which leaves
  // ../outside/libEvil.so. The link has a harmless name inside the folder, and only following it
  // shows where it leads.
  struct Case {
    std::string library, reason;
  } cases[] = {
      {"/usr/lib/libEvil.so", "absolute"},
      {"../outside/libEvil.so", "leaves"},
      {"sub/../../outside/libEvil.so", "leaves"},
      {"libLink.so", "resolves outside"},
  };
  for (const auto& c : cases) {
    // Each round overwrites Evil.Control.component, so the folder holds one registration at a time
    // and the message can only be about the current case.
    registerIn(dir, "Evil.Control", c.library);
    const std::string message = failureOf([&] { ComponentRegistry({dir}).find("Evil.Control"); });
    EXPECT_THAT(message, HasSubstr("Evil.Control")) << c.library;
    EXPECT_THAT(message, HasSubstr(c.reason)) << c.library;
    EXPECT_THAT(message, HasSubstr("refused")) << c.library;
  }
  // A refused entry does not hide a valid one further along the path.
  const fs::path good = tmp.sub("good");
  registerIn(good, "Evil.Control", "libGood.so");
  EXPECT_EQ(ComponentRegistry({dir, good}).find("Evil.Control").library, good / "libGood.so");
}

TEST(ComponentRegistry, MalformedRegistrationsAreRefusedWithTheirReason) {
  TempDir tmp;
  const fs::path dir = tmp.sub("c");
  struct Case {
    std::string text, reason;
  } cases[] = {
      {"progid=A.B\n", "names no library"},
      {"library=libA.so\n", "names no progid"},
      {"progid=A.B\njust words\nlibrary=libA.so\n", "line 2 is not key=value"},
  };
  for (const auto& c : cases) {
    writeFile(dir / "A.B.component", c.text);
    EXPECT_THAT(failureOf([&] { readRegistration(dir / "A.B.component"); }), HasSubstr(c.reason));
  }
}

// What a searched folder may hold besides registrations. Each is refused without blocking or
// reading without end, named with its reason in the failed search, and hides nothing behind it.
TEST(ComponentRegistry, OnlyRegularFilesOfBoundedSizeAreReadAndEveryRefusalIsNamed) {
  TempDir tmp;
  const fs::path dir = tmp.sub("hostile");
  const fs::path fifo = dir / "A.fifo.component";
  // Opening a FIFO for reading normally blocks until someone opens it for writing, and nobody does
  // here.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", dir / "B.zero.component");
  fs::create_directory(dir / "C.folder.component");
  fs::create_symlink(dir / "nowhere", dir / "D.dangling.component");
  // One byte past the limit (exactly at it is read, below).
  const std::string head = "progid=E.B\nlibrary=libE.so\n#";
  // The head is a complete registration, so size is the only ground for refusal. Head and padding
  // fill the limit exactly and the newline adds one: 65536 + 1 = 65537 bytes.
  writeFile(dir / "E.large.component",
            head + std::string(kRegistrationSizeLimit - head.size(), 'x') + "\n");
  const struct {
    const char* file;
    const char* reason;
  } refusals[] = {
      {"A.fifo.component", "is not a regular file; refused"},
      {"B.zero.component", "is not a regular file; refused"},
      {"C.folder.component", "is not a regular file; refused"},
      {"D.dangling.component", "cannot be read: No such file or directory"},
      {"E.large.component", "is larger than 65536 bytes; refused"},
  };

  // On a thread, so that a search stuck in open() on the FIFO fails the test instead of
  // hanging it: opening the FIFO's other end then sets it free.
  auto search = [](ComponentRegistry registry, std::string progId) {
    // The thread is detached and may outlive this call, so it holds copies of the registry and the
    // ProgID and shares ownership of the promise. A future from std::async would not do, because
    // its destructor waits for the thread.
    auto done = std::make_shared<std::promise<std::string>>();
    std::thread([registry, progId, done] {
      try {
        done->set_value("found " + registry.find(progId).library.string());
      } catch (const Failure& f) {
        done->set_value(f.description());
      }
    }).detach();
    return done->get_future();
  };
  // No entry in the folder registers Any.Control, so the search cannot stop early and has to meet
  // each of the five refusals.
  std::future<std::string> failed = search(ComponentRegistry({dir}), "Any.Control");
  if (failed.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
    ADD_FAILURE() << "the search blocked on the FIFO";
    // Opening the write end releases a reader stuck in open(), and closing it later gives that
    // reader end of file. The thread then finishes before the temporary folder goes away.
    const int unblock = ::open(fifo.c_str(), O_WRONLY);
    failed.wait();
    ::close(unblock);
  }
  const std::string description = failed.get();
  for (const auto& r : refusals)
    EXPECT_THAT(description, HasSubstr((dir / r.file).string() + ": " + r.reason)) << r.file;

  const fs::path good = tmp.sub("good");
  registerIn(good, "Any.Control", "libAny.so");
  // The same hostile folder comes first in the path, so the good registration is reached only if
  // the refusals do not end the search.
  std::future<std::string> found = search(ComponentRegistry({dir, good}), "Any.Control");
  ASSERT_EQ(found.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_EQ(found.get(), "found " + (good / "libAny.so").string());

  // Exactly at the limit is still read.
  writeFile(dir / "E.large.component", "progid=E.B\nlibrary=libE.so\n#");
  // Growing the file fills it with zero bytes. They follow the #, so they belong to a comment line
  // and leave the registration valid.
  fs::resize_file(dir / "E.large.component", kRegistrationSizeLimit);
  // Opening for both input and output keeps the contents, where output alone would truncate them.
  // The newline replaces the last byte, at limit - 1, so the size stays exactly at the limit.
  std::ofstream(dir / "E.large.component", std::ios::in | std::ios::out | std::ios::ate)
      .seekp(kRegistrationSizeLimit - 1)
      .put('\n');
  EXPECT_EQ(readRegistration(dir / "E.large.component").progId, "E.B");
}

TEST(CreateComponent, FailuresNameWhatIsMissing) {
  TempDir tmp;
  const fs::path dir = tmp.sub("c");
  // The library has to be copied in, since a registration may not point outside its own folder.
  fs::copy_file(CORVANE_TEST_NOFACTORY_LIBRARY, dir / "libNoFactory.so");
  registerIn(dir, "No.Factory", "libNoFactory.so");
  registerIn(dir, "Missing.Library", "libMissing.so");
  // A hard link keeps the library one object for the loader; a copy serves across file systems.
  const fs::path corvane = fs::path(CORVANE_TEST_COMPONENT_DIR) / "libCorvane.so";
  std::error_code ec;
  // canonical() comes first so that the hard link is made to the library file itself. If
  // libCorvane.so is a symbolic link, linking that could leave a link in this folder that resolves
  // outside it and is refused.
  fs::create_hard_link(fs::canonical(corvane), dir / "libCorvane.so", ec);
  if (ec) fs::copy_file(corvane, dir / "libCorvane.so");
  registerIn(dir, "Corvane.Unknown", "libCorvane.so");
  const ComponentRegistry registry({dir});
  struct Case {
    std::string progId;
    std::vector<std::string> mentions;
  } cases[] = {
      {"Nobody.Registered", {"\"Nobody.Registered\" is not registered", dir.string()}},
      {"Missing.Library", {"cannot load library", "libMissing.so", "Missing.Library"}},
      {"No.Factory", {"libNoFactory.so", "has no corvane_create_component"}},
      {"Corvane.Unknown", {"libCorvane.so", "does not create \"Corvane.Unknown\""}},
  };
  for (const auto& c : cases) {
    const std::string message = failureOf([&] { createComponent(c.progId, registry); });
    for (const auto& m : c.mentions) EXPECT_THAT(message, HasSubstr(m)) << c.progId;
  }
}

TEST(CreateComponent, XMControlFromTheBuildTreeThroughItsRegistration) {
  const ComponentRegistry registry({CORVANE_TEST_COMPONENT_DIR});
  const Registration reg = registry.find("Corvane.XMControl");
  EXPECT_TRUE(fs::exists(reg.library)) << reg.library;
  std::unique_ptr<Component> c = createComponent("Corvane.XMControl", registry);
  ASSERT_NE(c, nullptr);
  EXPECT_NE(dispidOfName(c->members(), "InitializeXM"), std::nullopt);
  // The variable is searched first.
  setenv("CORVANE_COMPONENT_PATH", CORVANE_TEST_COMPONENT_DIR, 1);
  // standard() is called after the variable is set, and again below for the creation, which also
  // asks in capitals to show that case does not matter there either.
  EXPECT_EQ(ComponentRegistry::standard().searchPath().front(),
            fs::path(CORVANE_TEST_COMPONENT_DIR));
  EXPECT_NE(createComponent("CORVANE.XMCONTROL", ComponentRegistry::standard()), nullptr);
  // The environment belongs to the whole process, so the variable must not stay set for later
  // tests.
  unsetenv("CORVANE_COMPONENT_PATH");
}

}  // namespace
}  // namespace corvane::host
