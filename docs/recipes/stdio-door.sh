#!/bin/sh
# The door command of a host that runs its door on a pty as standard I/O: stdio-door.sh [NODE
# [DROPDIR]].
. /srv/bbs/quenlow/door-node.sh
export DOOR_COM1=stdio
exec /usr/local/bin/quenlow "node$node/quenlow.cfg"
