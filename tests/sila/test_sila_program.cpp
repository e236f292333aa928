// The real platovix-sila program against the simulator: it serves, says
// once that mDNS is off when no Avahi daemon runs, and on SIGTERM aborts
// the running measurement (the reader gets EOT) and exits 0.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <regex>

#include "tests/sila/sila_fixture.h"
#include "tests/support/test_paths.h"

namespace {

class SilaProgram {
 public:
  SilaProgram(const std::vector<std::string>& args, const std::string& home) {
    // Made before the fork: the child only execs.
    std::string program = test_paths::Program("sila/platovix-sila");
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(pipeFds[1], STDERR_FILENO);
      close(pipeFds[0]);
      setenv("XDG_CONFIG_HOME", home.c_str(), 1);
      std::vector<char*> argv{program.data()};
      for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(pipeFds[1]);
    err_ = pipeFds[0];
  }
  ~SilaProgram() {
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (err_ >= 0) close(err_);
  }

  // Reads stderr until pattern matches or timeoutMs passes.
  bool WaitForOutput(const std::regex& pattern, std::smatch* match, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
      if (std::regex_search(output_, *match, pattern)) return true;
      pollfd p{err_, POLLIN, 0};
      if (poll(&p, 1, 100) > 0) {
        char buffer[512];
        const ssize_t n = read(err_, buffer, sizeof buffer);
        if (n <= 0) break;
        output_.append(buffer, static_cast<size_t>(n));
      }
    }
    return std::regex_search(output_, *match, pattern);
  }

  // The exit status, or -1 when it did not end within timeoutMs.
  int WaitForExit(int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        reaped_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
  }

  pid_t pid() const { return pid_; }
  const std::string& output() const { return output_; }

 private:
  pid_t pid_ = -1;
  int err_ = -1;
  bool reaped_ = false;
  std::string output_;
};

bool AvahiDaemonRuns() {
  return access("/run/avahi-daemon/socket", F_OK) == 0;
}

}  // namespace

TEST_F(SilaServerTest, SigtermAbortsTheMeasurementReleasesTheReaderAndExitsZero) {
  sim_ = std::make_unique<sim::PtySimulator>(Reader(sim::Family::DigiScan, 30000));
  SilaProgram program({"--port", sim_->slavePath(), "--family", "digiscan", "--listen",
                       "127.0.0.1:0", "--insecure"},
                      home_.string());
  std::smatch match;
  ASSERT_TRUE(program.WaitForOutput(std::regex("at port (\\d+)"), &match, 20000))
      << program.output();
  const std::string port = match[1];
  EXPECT_NE(program.output().find("plain text"), std::string::npos);
  if (!AvahiDaemonRuns()) {
    std::smatch avahi;
    EXPECT_TRUE(program.WaitForOutput(std::regex("no mDNS announcement"), &avahi, 5000))
        << program.output();
  }

  SilaClient client(grpc::CreateChannel("127.0.0.1:" + port, grpc::InsecureChannelCredentials()));
  prc::MeasurePlate_Parameters parameters;
  parameters.mutable_primarywavelength()->set_value(450);
  parameters.mutable_referencewavelength()->set_value(0);
  parameters.mutable_confirmplateloading()->set_value(true);
  silafw::CommandConfirmation confirmation;
  grpc::ClientContext context;
  ASSERT_TRUE(client.reader->MeasurePlate(&context, parameters, &confirmation).ok());
  ASSERT_TRUE(WaitForCommand("Sf"));
  const int eots = sim_->reader().EotCount();

  kill(program.pid(), SIGTERM);
  EXPECT_EQ(program.WaitForExit(15000), 0) << program.output();
  EXPECT_GT(sim_->reader().EotCount(), eots);
  // One line about mDNS at most, whatever happened.
  EXPECT_LE(std::count(program.output().begin(), program.output().end(), '\n'), 4)
      << program.output();
}

TEST_F(SilaServerTest, BadUsageExits64) {
  SilaProgram program({"--family", "sideways"}, home_.string());
  EXPECT_EQ(program.WaitForExit(10000), 64);
  SilaProgram noPort({}, home_.string());  // no settings file, no --port
  EXPECT_EQ(noPort.WaitForExit(10000), 64);
  // An archive that is no archive: refused before any client can start a read.
  sim_ = std::make_unique<sim::PtySimulator>(Reader(sim::Family::DigiScan, 0));
  SilaProgram refused({"--port", sim_->slavePath(), "--family", "digiscan", "--listen",
                       "127.0.0.1:0", "--insecure", "--archive", "ftp://lab:S3cret-Pw@db.lab/x"},
                      home_.string());
  EXPECT_EQ(refused.WaitForExit(10000), 64);
  std::smatch said;
  EXPECT_TRUE(refused.WaitForOutput(std::regex("the archive URL is not valid"), &said, 10000))
      << refused.output();
  EXPECT_EQ(refused.output().find("S3cret"), std::string::npos) << refused.output();
  EXPECT_TRUE(sim_->reader().Commands().empty());
}
