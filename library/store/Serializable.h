#pragma once

// How an undo action saves a pool's index. Pools are never deleted through it.
class Serializable
{
public:
    virtual void save() = 0;
    virtual void load() = 0;

protected:
    ~Serializable() = default;
};
