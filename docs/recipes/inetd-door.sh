#!/bin/sh
# The door command of a host that puts the caller's socket on standard input and output
# (tcpserver, inetd): descriptor 0, plain bytes. inetd-door.sh [NODE].
. /srv/bbs/quenlow/door-node.sh
export DOOR_COM1=fd:0,raw
exec /usr/local/bin/quenlow "node$node/quenlow.cfg"
