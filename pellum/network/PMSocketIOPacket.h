// The outgoing Socket.IO packets and their wire texts: SocketIOPacket for protocol 0.9 and
// SocketIOPacketV10x for protocol 1.x. The client builds one per protocol message it sends.
#pragma once

#include <string>
#include <vector>

namespace pellum2d {
namespace network {

class SocketIOPacket {
public:
    enum class SocketIOVersion { V09x = 0, V10x = 1 };

    SocketIOPacket();
    virtual ~SocketIOPacket();

    // A new packet of the version's encoding; the caller deletes it.
    static SocketIOPacket* createPacketWithType(const std::string& type, SocketIOVersion version);

    void setType(const std::string& type) { _type = type; }
    void setEndpoint(const std::string& endpoint) { _endpoint = endpoint; }
    void setEvent(const std::string& name) { _name = name; }
    void addData(const std::string& data) { _args.push_back(data); }

    std::string toString() const;
    virtual int typeAsNumber() const;
    virtual std::string stringify() const;

protected:
    std::string _pId;
    std::string _ack;
    std::string _name;
    std::vector<std::string> _args;
    std::string _endpoint;
    std::string _endpointseperator;
    std::string _type;
    std::string _separator;
    std::vector<std::string> _types;
};

class SocketIOPacketV10x : public SocketIOPacket {
public:
    SocketIOPacketV10x();
    ~SocketIOPacketV10x() override;

    int typeAsNumber() const override;
    std::string stringify() const override;

private:
    std::vector<std::string> _typesMessage;
};

} // namespace network
} // namespace pellum2d
