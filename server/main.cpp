// pictora-server: the reference backend of Pictora Quest.
#include <pthread.h>
#include <sys/resource.h>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <thread>

#include "server/console_user.h"
#include "server/options.h"
#include "server/service.h"

int main(int argc, char** argv) {
  if (argc >= 2 && std::string(argv[1]) == "console-user") return server::RunConsoleUserCommand(argc, argv);
  bool help = false;
  std::string error;
  const auto opts = server::ParseOptions(argc, argv, help, error);
  if (help) {
    std::cout << server::usage();
    return 0;
  }
  if (!opts) {
    std::cerr << "pictora-server: " << error << "\n\n" << server::usage();
    return 2;
  }

  // SIGINT and SIGTERM end the service; they are taken by a waiting thread.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
  // Each open connection holds a descriptor: allow as many as the system lets.
  if (rlimit files{}; getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
  }

  std::unique_ptr<server::Service> service;
  int port = 0;
  try {
    service = server::MakeService(*opts);
    port = service->Bind();
  } catch (const std::exception& e) {
    std::cerr << "pictora-server: " << e.what() << "\n";
    return 1;
  }
  std::printf("pictora-server listening on %s:%d (pictures at %s)\n", opts->listen_host.c_str(), port,
              service->public_url().c_str());
  if (service->console_port() >= 0) {
    std::printf("pictora-server console listening on %s:%d\n", opts->console_host.c_str(), service->console_port());
  }
  std::fflush(stdout);

  std::thread waiter([&] {
    int sig = 0;
    sigwait(&signals, &sig);
    service->Stop();
  });
  service->Run();
  // Run() also returns if the listener fails; wake the waiter then.
  pthread_kill(waiter.native_handle(), SIGTERM);
  waiter.join();
  return 0;
}
