#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

// One mutex per local file path, so that fetches of one file run one after the other (several
// device IR entries share one companion file). The mutexes are kept: there are few paths.
class PathLocks
{
public:
    std::shared_ptr<std::mutex> lockFor (const std::string& path);

private:
    std::mutex lock;
    std::map<std::string, std::shared_ptr<std::mutex>> locks;
};
