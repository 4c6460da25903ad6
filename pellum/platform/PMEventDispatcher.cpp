// Event delivery to scripts and to native custom-event listeners.
#include "platform/PMEventDispatcher.h"

#include <chrono>

#include "base/PMLog.h"
#include "jswrapper/SeApi.h"

// The script namespace `jsb`, set and released by the script globals at every engine start and
// cleanup. Defined here because the platform layer reads it and links without the bindings.
se::Object* __jsbObj = nullptr;

namespace pellum2d {

// Maps an event name to the head of a singly linked list, kept in the order of registration. A
// name whose last node goes away loses its entry, so a stored head is never null outside the
// clean-up itself.
std::unordered_map<std::string, EventDispatcher::Node*> EventDispatcher::_listeners = [] {
    std::unordered_map<std::string, EventDispatcher::Node*> map;
    map.max_load_factor(1.0f);
    return map;
}();

// Counts the custom-event deliveries in progress, nested ones included, across all event names.
// Nodes may be deleted only while it is 0.
int EventDispatcher::_dispatchDepth = 0;

namespace {

// The same script objects serve every event of their kind until the next engine cleanup, so a
// touch or a resize creates no garbage.
std::vector<se::Object*> _jsTouchObjPool;
// Null in this and the two event objects below means "not made yet"; the dispatch methods fill
// them on demand and destroy empties them.
se::Object* _jsTouchObjArray = nullptr;
se::Object* _jsResizeEventObj = nullptr;
se::Object* _jsOrientationEventObj = nullptr;
// Caches the global gameTick function; undefined means it still has to be looked up.
se::Value _tickVal;
// One counter for all event names, so ids do not start over for each name.
uint32_t __listenerIDCounter = 0;

// Takes the pointer by reference so the cached slot itself becomes null and the next dispatch
// makes a new object. The root is removed first, since giving up the reference may end the object.
void releaseRooted(se::Object*& object)
{
    if (!object) return;
    object->unroot();
    object->decRef();
    object = nullptr;
}

// The root and the creation reference both belong to the caller, who returns them together through
// releaseRooted. May return null.
se::Object* createRootedPlainObject()
{
    se::Object* object = se::Object::createPlainObject();
    if (object) object->root();
    return object;
}

// A function of the script namespace `jsb`. Without the script globals installed (the platform
// layer alone) the namespace is read from the global object.
bool getJsbFunction(const char* name, se::Value* out)
{
    // True only says the property could be read; its value may be something other than a function,
    // so callers test it before calling.
    if (__jsbObj) return __jsbObj->getProperty(name, out);
    se::Object* global = se::ScriptEngine::getInstance()->getGlobalObject();
    if (!global) return false;
    se::Value jsb;
    if (!global->getProperty("jsb", &jsb) || !jsb.isObject()) return false;
    return jsb.toObject()->getProperty(name, out);
}

bool isFunction(const se::Value& value)
{
    return value.isObject() && value.toObject()->isFunction();
}

void dispatchEnterBackgroundOrForegroundEvent(const char* functionName)
{
    auto* engine = se::ScriptEngine::getInstance();
    if (!engine->isValid()) return;
    v8::HandleScope scope(engine->_getIsolate());
    se::Value func;
    if (getJsbFunction(functionName, &func) && isFunction(func)) {
        func.toObject()->call(se::EmptyValueArray, nullptr);
    }
}

} // namespace

// Ties the release of the cached script objects to engine cleanup, so it must run before that
// cleanup starts.
void EventDispatcher::init()
{
    se::ScriptEngine::getInstance()->addBeforeCleanupHook([] { EventDispatcher::destroy(); });
}

// Drops each cached object while the engine can still take it back. Dispatching again afterwards
// is fine, as every cache is refilled when needed. Native custom-event listeners are not touched.
void EventDispatcher::destroy()
{
    for (auto*& object : _jsTouchObjPool) releaseRooted(object);
    _jsTouchObjPool.clear();
    releaseRooted(_jsTouchObjArray);
    releaseRooted(_jsResizeEventObj);
    releaseRooted(_jsOrientationEventObj);
    _tickVal.setUndefined();
}

void EventDispatcher::dispatchTouchEvent(const TouchEvent& event)
{
    auto* engine = se::ScriptEngine::getInstance();
    if (!engine->isValid()) return;
    v8::HandleScope scope(engine->_getIsolate());

    if (!_jsTouchObjArray) {
        _jsTouchObjArray = se::Object::createArrayObject(0);
        if (!_jsTouchObjArray) return;
        _jsTouchObjArray->root();
    }
    // Cuts off entries left from a longer event: after three touches, an event with one must not
    // still show the other two.
    _jsTouchObjArray->setProperty("length", se::Value(static_cast<uint32_t>(event.touches.size())));
    // The pool grows to the largest touch count seen and does not shrink until destroy.
    while (_jsTouchObjPool.size() < event.touches.size()) {
        se::Object* touch = createRootedPlainObject();
        if (!touch) return;
        _jsTouchObjPool.push_back(touch);
    }
    for (size_t i = 0; i < event.touches.size(); ++i) {
        const TouchInfo& info = event.touches[i];
        // Pool objects go by position in the event, not by touch: a move of slot 1 alone fills
        // object 0 with identifier 1. A script that keeps a touch object will see it change with
        // the next event.
        se::Object* touch = _jsTouchObjPool[i];
        touch->setProperty("identifier", se::Value(static_cast<int32_t>(info.index)));
        touch->setProperty("clientX", se::Value(info.x));
        touch->setProperty("clientY", se::Value(info.y));
        touch->setProperty("pageX", se::Value(info.x));
        touch->setProperty("pageY", se::Value(info.y));
        _jsTouchObjArray->setArrayElement(static_cast<uint32_t>(i), se::Value(touch));
    }

    static const char* const names[] = {"onTouchStart", "onTouchMove", "onTouchEnd", "onTouchCancel"};
    auto type = static_cast<size_t>(event.type);
    // The type's number picks the handler name, 0 for onTouchStart up to 3 for onTouchCancel, so
    // the table and the enum must keep the same order.
    if (type >= 4) return;
    se::Value func;
    // Any object is called, so a non-function handler shows up as a failed call.
    if (getJsbFunction(names[type], &func) && func.isObject()) {
        se::ValueArray args;
        args.push_back(se::Value(_jsTouchObjArray));
        func.toObject()->call(args, nullptr);
    }
}

// Calls the script's gameTick with the time since the engine started; the frame time passed in is
// not used.
void EventDispatcher::dispatchTickEvent(float /*dt*/)
{
    auto* engine = se::ScriptEngine::getInstance();
    if (!engine->isValid()) return;
    v8::HandleScope scope(engine->_getIsolate());

    // Looked up only until something is found. A script that replaces gameTick later is not
    // noticed before the next cleanup resets the value.
    if (_tickVal.isUndefined()) {
        se::Object* global = engine->getGlobalObject();
        if (global) global->getProperty("gameTick", &_tickVal);
    }
    auto elapsed = std::chrono::steady_clock::now() - engine->getStartTime();
    // Counting microseconds first keeps the fraction: 16667 microseconds become 16.667 ms rather
    // than 16.
    double milliseconds = std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count() * 0.001;
    if (_tickVal.isObject()) {
        se::ValueArray args;
        args.push_back(se::Value(milliseconds));
        _tickVal.toObject()->call(args, nullptr);
    }
}

void EventDispatcher::dispatchResizeEvent(int width, int height)
{
    auto* engine = se::ScriptEngine::getInstance();
    if (!engine->isValid()) return;
    v8::HandleScope scope(engine->_getIsolate());

    // The event object is made only for a handler: the application's own resize comes before
    // any script ran when the engine started ahead of it.
    se::Value func;
    if (getJsbFunction("onResize", &func) && isFunction(func)) {
        if (!_jsResizeEventObj) {
            _jsResizeEventObj = createRootedPlainObject();
            if (!_jsResizeEventObj) return;
        }
        // The same object is refilled for each resize, so a handler that wants the old size must
        // copy the numbers.
        _jsResizeEventObj->setProperty("width", se::Value(static_cast<int32_t>(width)));
        _jsResizeEventObj->setProperty("height", se::Value(static_cast<int32_t>(height)));
        se::ValueArray args;
        args.push_back(se::Value(_jsResizeEventObj));
        func.toObject()->call(args, nullptr);
    }
}

void EventDispatcher::dispatchOrientationChangeEvent(int rotation)
{
    auto* engine = se::ScriptEngine::getInstance();
    if (!engine->isValid()) return;
    v8::HandleScope scope(engine->_getIsolate());

    if (!_jsOrientationEventObj) {
        _jsOrientationEventObj = createRootedPlainObject();
        if (!_jsOrientationEventObj) return;
    }
    se::Value func;
    if (getJsbFunction("onOrientationChanged", &func) && isFunction(func)) {
        _jsOrientationEventObj->setProperty("rotation", se::Value(static_cast<int32_t>(rotation)));
        se::ValueArray args;
        args.push_back(se::Value(_jsOrientationEventObj));
        func.toObject()->call(args, nullptr);
    }
}

// Native listeners hear of the pause before the script does, and they hear of it even when the
// script engine is not running.
void EventDispatcher::dispatchOnPauseEvent()
{
    CustomEvent event;
    event.name = "event_on_pause";
    dispatchCustomEvent(event);
    dispatchEnterBackgroundOrForegroundEvent("onPause");
}

void EventDispatcher::dispatchOnResumeEvent()
{
    CustomEvent event;
    event.name = "event_on_resume";
    dispatchCustomEvent(event);
    dispatchEnterBackgroundOrForegroundEvent("onResume");
}

// Appends at the tail, so listeners run in the order they were added. A listener added during a
// delivery of the same event is reached by that delivery too, because the walk reads next after
// each callback. The id returned is what removeCustomEventListener needs, together with the same
// name.
uint32_t EventDispatcher::addCustomEventListener(const std::string& eventName,
                                                 const std::function<void(const CustomEvent&)>& listener)
{
    uint32_t id = ++__listenerIDCounter;
    if (id == 0) id = 1;   // 0 means "no listener" to callers
    Node* node = new Node();
    node->callback = listener;
    node->id = id;
    node->next = nullptr;

    auto found = _listeners.find(eventName);
    if (found == _listeners.end()) {
        _listeners.emplace(eventName, node);
    } else {
        Node* last = found->second;
        while (last->next) last = last->next;
        last->next = node;
    }
    return id;
}

// An unknown name or id is ignored. Outside a delivery the node is unlinked and deleted at once;
// during one it is only marked, whichever event is being delivered.
void EventDispatcher::removeCustomEventListener(const std::string& eventName, uint32_t listenerId)
{
    if (listenerId == 0 || eventName.empty()) return;
    auto found = _listeners.find(eventName);
    if (found == _listeners.end()) return;
    Node* previous = nullptr;
    for (Node* node = found->second; node; previous = node, node = node->next) {
        if (node->id != listenerId) continue;
        if (_dispatchDepth > 0) {
            // A delivery may be walking this list (or running this very listener): keep the
            // node until every delivery has finished.
            node->removed = true;
            return;
        }
        // Three cases: a later node is bypassed by its predecessor, a head with followers hands
        // over to the next node, and a sole node takes the map entry with it.
        if (previous) {
            previous->next = node->next;
        } else if (node->next) {
            found->second = node->next;
        } else {
            _listeners.erase(found);
        }
        delete node;
        return;
    }
}

void EventDispatcher::dispatchCustomEvent(const CustomEvent& event)
{
    auto found = _listeners.find(event.name);
    if (found == _listeners.end()) return;
    // Left on every path, a throwing listener's included: a depth left raised would keep removed
    // listeners linked for good.
    struct DepthGuard {
        DepthGuard() { ++_dispatchDepth; }
        ~DepthGuard()
        {
            // Only the outermost delivery cleans up. If a listener dispatches another event, the
            // depth goes 1, 2, 1, 0, and the nodes the outer walk still stands on survive the
            // inner return.
            if (--_dispatchDepth == 0) unlinkRemovedListeners();
        }
    } depth;
    // The map iterator is read once, for the head. A listener may add events and make the map
    // rehash, which invalidates iterators but leaves the nodes where they are.
    for (Node* node = found->second; node; node = node->next) {
        // A listener removed earlier in this same delivery is no longer called, though its node is
        // still linked.
        if (node->removed) continue;
        // Calling an empty std::function would throw and cut off the listeners after it.
        if (!node->callback) {
            log("EventDispatcher: listener %u of \"%s\" has no function; skipped", node->id, event.name.c_str());
        } else {
            node->callback(event);
        }
    }
}

// Sweeps the lists of all events, since a listener may have removed others under any name. Runs
// only at depth 0, from the guard in dispatchCustomEvent.
void EventDispatcher::unlinkRemovedListeners()
{
    for (auto it = _listeners.begin(); it != _listeners.end();) {
        // Points at the pointer that leads to the current node, first the map's head and then each
        // next field, so removing a head needs no special case.
        Node** link = &it->second;
        while (*link) {
            Node* node = *link;
            if (node->removed) {
                *link = node->next;
                delete node;
            } else {
                link = &node->next;
            }
        }
        // A list left without nodes loses its entry; erase returns the following iterator, so the
        // loop goes on from there.
        it = it->second ? std::next(it) : _listeners.erase(it);
    }
}

} // namespace pellum2d
