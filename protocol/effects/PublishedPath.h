#pragma once

#include <mutex>
#include <ostream>
#include <string>

// A path that one thread sets while others read it (a companion file of an effect record): each
// read sees one whole value, and a reader that sees the path sees the file written before it.
class PublishedPath
{
public:
    PublishedPath() = default;
    PublishedPath (const PublishedPath& other) : value (other.get()) {}
    PublishedPath& operator= (const PublishedPath& other);
    PublishedPath& operator= (std::string path);

    std::string get() const;
    operator std::string() const { return get(); }
    bool empty() const;
    void clear() { *this = std::string(); }

    friend bool operator== (const PublishedPath& a, const std::string& b) { return a.get() == b; }
    friend bool operator!= (const PublishedPath& a, const std::string& b) { return ! (a == b); }
    friend std::ostream& operator<< (std::ostream& out, const PublishedPath& p) { return out << p.get(); }

private:
    mutable std::mutex lock;
    std::string value;
};
