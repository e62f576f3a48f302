#!/bin/sh
# The door command for a caller on a modem at a serial port: serial-door.sh [NODE]. One modem
# is one node; a second modem gets a copy of this command naming its own device.
. /srv/bbs/quenlow/door-node.sh
export DOOR_COM1=/dev/ttyS0
exec /usr/local/bin/quenlow "node$node/quenlow.cfg"
