#pragma once
// The deleter of a std::unique_ptr that owns a C library's object: the library's own
// release function, named once in the owner's type.
//   using Group = std::unique_ptr<EC_GROUP, ReleaseWith<EC_GROUP_free>>;
namespace vellumry {

template <auto Release>
struct ReleaseWith {
  template <typename T>
  void operator()(T* pointer) const {
    if (pointer) Release(pointer);
  }
};

}  // namespace vellumry
