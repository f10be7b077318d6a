#pragma once

#include <git2.h>

namespace cfgvault::git {

// A git_buf whose memory is freed on leaving the scope.
class Buffer {
public:
    Buffer() = default;
    ~Buffer() { git_buf_dispose(&m_buf); }
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;

    git_buf* get() { return &m_buf; }
    const char* data() const { return m_buf.ptr; }
    size_t size() const { return m_buf.size; }

private:
    git_buf m_buf = GIT_BUF_INIT;
};

} // namespace cfgvault::git
