#pragma once

#include "parameters/ParameterReader.h"

/** Reader of a float parameter: its value in the parameter's own units. */
class FloatParameterReader : public ParameterReader
{
public:
    FloatParameterReader() = default;

    void readValue() override;
    float normalisedAfterSetting (float v) const override
    {
        return parameter->convertTo0to1 (parameter->convertFrom0to1 (v));
    }

    float value = 0.0f;
    float previousValue = 0.0f;

protected:
    void keepPreviousValue() override { previousValue = value; }
};
