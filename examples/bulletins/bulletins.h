// The bulletin reader: the door's whole program, called by main through quenlow::RunDoor.
#pragma once

// Lets the caller read the bulletins (*.ANS, *.ASC) of the door's working directory.
void BulletinReader();
