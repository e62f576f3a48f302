#!/bin/sh
# The door command of a host that passes a loopback socket of plain bytes as descriptor 3:
# socket-door.sh [NODE].
. /srv/bbs/quenlow/door-node.sh
export DOOR_COM1=fd:3,raw
exec /usr/local/bin/quenlow "node$node/quenlow.cfg"
