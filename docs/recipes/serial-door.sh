#!/bin/sh
# The door command for a caller on a modem at a serial port.
cd /srv/bbs/node1 || exit 1
export DOOR_COM1=/dev/ttyS0 DOOR_DRIVE_D=/srv/bbs SFPATH='D:\NODE1' DOOR_LOG=/srv/bbs/quenlow.log
exec /usr/local/bin/quenlow /srv/bbs/node1/quenlow.cfg
