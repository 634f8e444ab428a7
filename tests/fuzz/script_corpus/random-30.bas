Window Main 128, 96
  Control Surface1 As SpriteSurface 0, 0, 128, 96
End Window
Dim gi As Integer = -58
Dim gd As Double
Dim gb As Boolean
Dim gs As String
Dim gp As Picture
Dim gsp As Sprite
Dim ga(2) As Integer
Dim gsa(3) As Sprite
Const Limit = 0
Function Twice(n As Integer) As Integer
  Return n * 2
End Function
Function Make(w As Integer) As Picture
  Dim p As Picture = New Picture(1 + w Mod 20, 3)
  Return p
End Function
Sub Touch(s As Sprite)
  If Not s Is Nothing Then s.X = s.X + 1
End Sub
Sub Main_Open()
  gsp.Group = (Floor(gd) Mod &h3F)
  While (Not gsp Is Nothing And -99 < Surface1.ScrollX)
    gd = 98.5
    Exit While
  Wend
  gs = Str(2)
End Sub
Sub Surface1_NextFrame()
  Print gs & Str(Limit)
  gp = Make(Limit)
  gsp.Close
  For i1 = Abs(Abs(gi)) To Limit
    If gsp Is Nothing Then gi = gi + 1 Else gs = ""
    gb = Surface1.KeyTest(Key.Left)
    gs = "t5"
  Next
End Sub
Sub Surface1_PaintTile(g As Graphics, xpos As Integer, ypos As Integer)
  gp = Make((Surface1.ScrollX \ (Floor(gd) \ (&h6F Mod gi))))
  gp = Make(Floor(13.5))
  For i1 = Floor((gd / &hAF)) To 6
    Do
      ga(((RGB(7 And 255, 0, 0) * ga(3)) + (4 Mod Len(gs)))) = 44413
    Loop Until Not Not 51741 < &hEF
  Next
End Sub
