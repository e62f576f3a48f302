#!/bin/sh
# The door command of a host that listens on a loopback port for its door: connect-door.sh PORT
# [NODE [DROPDIR]] (ENiGMA fills {srvPort} in a door's arguments only, never in its environment).
port=$1
shift
. /srv/bbs/quenlow/door-node.sh
export DOOR_COM1="connect:127.0.0.1:$port,raw"
exec /usr/local/bin/quenlow "node$node/quenlow.cfg"
