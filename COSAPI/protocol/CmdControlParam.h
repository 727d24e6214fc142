#ifndef COSAPI_PROTOCOL_CMDCONTROLPARAM_H
#define COSAPI_PROTOCOL_CMDCONTROLPARAM_H

// Per-command control record of the send operations.
struct CmdControlParam {
    // Read by the mass-storage disk transports only: set, repeat the read while
    // the disk answers "not ready"; clear, read once.
    bool m_repeatWhileIdle = true;
};

#endif
