#pragma once

/** Base of the link objects of automatable parameters, so that a bridge can own them as one kind. */
class HwParameter
{
public:
    virtual ~HwParameter() = default;
};
