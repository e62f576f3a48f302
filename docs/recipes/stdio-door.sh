#!/bin/sh
# The door command of a host that runs its door on a pty as standard I/O.
cd /srv/bbs/node1 || exit 1
export DOOR_COM1=stdio DOOR_DRIVE_D=/srv/bbs SFPATH='D:\NODE1' DOOR_LOG=/srv/bbs/quenlow.log
exec /usr/local/bin/quenlow /srv/bbs/node1/quenlow.cfg
