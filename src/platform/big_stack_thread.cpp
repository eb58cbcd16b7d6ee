/*
 * Starts a pthread with the requested stack size and blocks until it has been joined.
 */
#include "platform/big_stack_thread.hpp"

#include <pthread.h>

#include "common/os_error.hpp"

namespace vellumry::platform {
namespace {

struct Job {
  // Borrowed from the caller, as is the Job itself on its stack; the join keeps both alive while
  // the thread runs.
  const std::function<void()>* work;
  std::string name;
};

void* thread_main(void* data) {
  auto* job = static_cast<Job*>(data);
  // Linux refuses thread names longer than 15 bytes, so the name is cut first.
  pthread_setname_np(pthread_self(), job->name.substr(0, 15).c_str());
  (*job->work)();
  return nullptr;
}

}  // namespace

Status run_on_thread_with_stack(std::size_t stack_bytes, const std::string& name, const std::function<void()>& work) {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  int error = pthread_attr_setstacksize(&attributes, stack_bytes);
  pthread_t thread{};
  Job job{&work, name};
  if (error == 0) error = pthread_create(&thread, &attributes, thread_main, &job);
  pthread_attr_destroy(&attributes);
  if (error != 0) return fail(os_error_text(error));
  pthread_join(thread, nullptr);
  return {};
}

}  // namespace vellumry::platform
