#pragma once
// Unique owners for GLib, GObject and WebKit references: each reference the shell takes
// is dropped exactly once, on every path, by the holder's destructor.
#include <webkit2/webkit2.h>

#include <memory>

#include "common/release_with.hpp"

namespace vellumry::shell::gtk {

// Adopts one reference the caller already owns (a "transfer full" answer).
template <typename T>
using GObjectPtr = std::unique_ptr<T, ReleaseWith<g_object_unref>>;
using GBytesPtr = std::unique_ptr<GBytes, ReleaseWith<g_bytes_unref>>;
using GErrorPtr = std::unique_ptr<GError, ReleaseWith<g_error_free>>;
using GCharPtr = std::unique_ptr<char, ReleaseWith<g_free>>;
using UserScriptPtr = std::unique_ptr<WebKitUserScript, ReleaseWith<webkit_user_script_unref>>;
using ScriptReplyPtr = std::unique_ptr<WebKitScriptMessageReply, ReleaseWith<webkit_script_message_reply_unref>>;
using ApplicationInfoPtr = std::unique_ptr<WebKitApplicationInfo, ReleaseWith<webkit_application_info_unref>>;

// Takes a new reference to an object the caller only borrows.
template <typename T>
GObjectPtr<T> add_ref(T* object) {
  return GObjectPtr<T>(static_cast<T*>(g_object_ref(object)));
}

// Takes ownership of a floating reference (a widget not yet in a container).
template <typename T>
GObjectPtr<T> sink_ref(T* object) {
  return GObjectPtr<T>(static_cast<T*>(g_object_ref_sink(object)));
}

inline ScriptReplyPtr add_ref(WebKitScriptMessageReply* reply) {
  return ScriptReplyPtr(webkit_script_message_reply_ref(reply));
}

// A GError out-parameter whose error, if one is set, is freed with the holder.
class ErrorOut {
 public:
  ErrorOut() = default;
  ErrorOut(const ErrorOut&) = delete;
  ErrorOut& operator=(const ErrorOut&) = delete;
  ~ErrorOut() {
    if (error_) g_error_free(error_);
  }

  GError** out() { return &error_; }
  explicit operator bool() const { return error_ != nullptr; }
  const char* message() const { return error_ ? error_->message : ""; }

 private:
  GError* error_ = nullptr;
};

}  // namespace vellumry::shell::gtk
