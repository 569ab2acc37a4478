#pragma once

#include "parameters/ParameterReader.h"

/** Reader of a switch parameter: on for any nonzero converted value. */
class BoolParameterReader : public ParameterReader
{
public:
    BoolParameterReader() = default;

    void readValue() override;
    float normalisedAfterSetting (float v) const override { return v; }

    bool value = false;
    bool previousValue = false;

protected:
    void keepPreviousValue() override { previousValue = value; }
};
