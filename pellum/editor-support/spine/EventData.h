// Setup values of one event.
#pragma once

#include "spine/SpineString.h"

namespace spine {

// Holds the named defaults of an event, filled in through setters after construction and read back
// through getters, with no checks on the values.
class EventData : public SpineObject {
public:
    explicit EventData(const String& name) : _name(name) {}

    const String& getName() const { return _name; }
    int getIntValue() { return _intValue; }
    void setIntValue(int v) { _intValue = v; }
    float getFloatValue() { return _floatValue; }
    void setFloatValue(float v) { _floatValue = v; }
    const String& getStringValue() { return _stringValue; }
    void setStringValue(const String& v) { _stringValue = v; }
    const String& getAudioPath() { return _audioPath; }
    void setAudioPath(const String& v) { _audioPath = v; }
    float getVolume() { return _volume; }
    void setVolume(float v) { _volume = v; }
    float getBalance() { return _balance; }
    void setBalance(float v) { _balance = v; }

private:
    // Const, so the name stays fixed for the object's lifetime and one EventData cannot be
    // assigned to another.
    const String _name;
    int _intValue = 0;
    float _floatValue = 0;
    String _stringValue;
    String _audioPath;
    // A volume of 1 and a balance of 0 stand until the setters replace them.
    float _volume = 1;
    float _balance = 0;
};

} // namespace spine
