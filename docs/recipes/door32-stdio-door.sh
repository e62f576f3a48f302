#!/bin/sh
# The door command of a host that writes DOOR32.SYS with comm type 0 while the caller is on
# the door's pty (WWIV, Mystic): the environment names the line. door32-stdio-door.sh [NODE].
. /srv/bbs/quenlow/door-node.sh
export DOOR_COM1=stdio
exec /usr/local/bin/quenlow "node$node/door32.cfg"
