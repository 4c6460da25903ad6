// A user event fired by an event timeline, with the key's values.
#pragma once

#include "spine/EventData.h"

namespace spine {

// Carries the values of one fired event: it starts with neutral defaults, the setters fill it in,
// and the setup data stays reachable through a shared reference.
class Event : public SpineObject {
public:
    Event(float time, const EventData& data) : _data(data), _time(time) {}

    const EventData& getData() { return _data; }
    float getTime() { return _time; }
    int getIntValue() { return _intValue; }
    void setIntValue(int v) { _intValue = v; }
    float getFloatValue() { return _floatValue; }
    void setFloatValue(float v) { _floatValue = v; }
    const String& getStringValue() { return _stringValue; }
    void setStringValue(const String& v) { _stringValue = v; }
    float getVolume() { return _volume; }
    void setVolume(float v) { _volume = v; }
    float getBalance() { return _balance; }
    void setBalance(float v) { _balance = v; }

private:
    // Held by reference, so the EventData must outlive the event.
    const EventData& _data;
    float _time;
    // The constructor does not take the payload from the setup data; zero stays until a setter
    // runs.
    int _intValue = 0;
    float _floatValue = 0;
    String _stringValue;
    float _volume = 1;
    float _balance = 0;
};

} // namespace spine
