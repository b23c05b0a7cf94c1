/*
 * Implements Error as a handle to a shared, constant Data node, where a null handle means no
 * error. A wrapping error holds the node of its cause, so errors form a chain that is, wraps, find
 * and detail walk from the outermost error inwards. Since a node does not change once made, copies
 * can share it, and withDetails builds a new node instead.
 */
#include "support/error.h"

namespace tonvari {

namespace {
// text() returns a reference, so the no-error case needs a string that outlives the call.
const std::string& emptyText() {
  static const std::string empty;
  return empty;
}
}  // namespace

Error::Error(std::string text, ErrorKind kind)
    : data_(std::make_shared<const Data>(Data{std::move(text), kind, nullptr, {}})) {}

Error::Error(std::string text, const Error& cause, ErrorKind kind)
    : data_(std::make_shared<const Data>(Data{std::move(text), kind, cause.data_, {}})) {}

Error Error::withDetails(std::vector<std::pair<std::string, std::string>> details) const {
  if (!data_) return Error();
  // The copy shares the cause but is a node of its own, so == and wraps do not match it with the
  // original. Details already on this node are replaced, not merged.
  Data d = *data_;
  d.details = std::move(details);
  return Error(std::make_shared<const Data>(std::move(d)));
}

std::string Error::detail(std::string_view key) const {
  for (const Data* d = data_.get(); d != nullptr; d = d->cause.get()) {
    for (const auto& [k, v] : d->details) {
      if (k == key) return v;
    }
  }
  return std::string();
}

Error Error::find(ErrorKind k) const {
  // Walks with a shared_ptr, unlike the other searches, because the node found is handed out and
  // must stay alive without this error.
  for (std::shared_ptr<const Data> d = data_; d != nullptr; d = d->cause) {
    if (d->kind == k) return Error(d);
  }
  return Error();
}

const std::string& Error::text() const { return data_ ? data_->text : emptyText(); }

ErrorKind Error::kind() const { return data_ ? data_->kind : ErrorKind::generic; }

Error Error::cause() const { return data_ ? Error(data_->cause) : Error(); }

bool Error::is(ErrorKind k) const {
  for (const Data* d = data_.get(); d != nullptr; d = d->cause.get()) {
    if (d->kind == k) return true;
  }
  return false;
}

bool Error::wraps(const Error& other) const {
  if (!other.data_) return false;
  for (const Data* d = data_.get(); d != nullptr; d = d->cause.get()) {
    if (d == other.data_.get()) return true;
  }
  return false;
}

}  // namespace tonvari
